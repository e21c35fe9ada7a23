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
complete -c bindle-cli -l archive -x -a '(__bindle_cli_paths "*.zip" "*.tar.gz" "*.tar.xz" "*.tar.zst")' -d 'Gather into a new archive'
complete -c bindle-cli -l json -r -F -d 'Print the property list in FILE as JSON'
complete -c bindle-cli -s h -l help -d 'Print the usage and the options'
complete -c bindle-cli -l version -d 'Print the version and the commit it was built from'
