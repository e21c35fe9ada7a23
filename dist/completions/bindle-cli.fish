# fish completion for bindle-cli: its options, and project packages (.xcodeproj, .xcode and
# .pbproj folders, and the project.pbxproj inside one) for its paths.

# The folders that complete the current token (to go down into, packages among them), and the
# files whose names match one of the patterns given.
function __bindle_cli_paths
    set -l token (commandline -ct)
    for entry in (complete -C "__fish_command_without_completions $token")
        set -l path (string split -m 1 \t -- $entry)[1]
        if string match -q -- '*/' $path
            echo $path
        else
            set -l name (string replace -r '.*/' '' -- $path)
            for pattern in $argv
                if string match -q -- $pattern $name
                    echo $path
                    break
                end
            end
        end
    end
end

complete -c bindle-cli -f
complete -c bindle-cli -a '(__bindle_cli_paths project.pbxproj)'

complete -c bindle-cli -l tree -d 'Print the rows of the project browser; write nothing'
complete -c bindle-cli -s n -l dry-run -d 'Say what the copy would do; write nothing'
complete -c bindle-cli -l report -r -F -d 'Write a JSON report of every run (- for standard output)'
complete -c bindle-cli -s q -l quiet -d 'Print only errors on standard error'
complete -c bindle-cli -s v -l verbose -d 'Also print the oddities of the project file'
complete -c bindle-cli -l refresh -d 'Replace files of the gathered folder that differ from their sources'
complete -c bindle-cli -s j -l jobs -x -a '(seq (nproc 2>/dev/null; or echo 8))' -d 'Copy with N workers'
complete -c bindle-cli -l archive -x -a '(__bindle_cli_paths "*.zip" "*.tar" "*.tar.gz" "*.tgz" "*.tar.bz2" "*.tbz2" "*.tbz" "*.tar.xz" "*.txz" "*.tar.zst" "*.tzst")' -d 'Gather into a new archive'
complete -c bindle-cli -s o -l output -x -a '(__fish_complete_directories)' -d 'Make the gathered folder in the existing folder DIR'
complete -c bindle-cli -l update -d 'Bring the gathered folder up to date, removing what the project no longer names'
complete -c bindle-cli -l exclude -x -d 'Leave out what matches the shell pattern'
complete -c bindle-cli -l exclude-from -r -F -d 'Read --exclude patterns from FILE, one a line'
complete -c bindle-cli -l list -d 'Print the full path of every file a gather would collect; write nothing'
complete -c bindle-cli -s 0 -l null -d 'End each path --list prints with a NUL'
complete -c bindle-cli -l level -x -a '(seq 0 19)' -d 'Compress --archive at level N'
complete -c bindle-cli -s L -l dereference -d 'Copy what a needed entry that links outside points to'
complete -c bindle-cli -l json -r -F -d 'Print the property list in FILE as JSON'
complete -c bindle-cli -s h -l help -d 'Print the usage and the options'
complete -c bindle-cli -l version -d 'Print the version and the commit it was built from'
