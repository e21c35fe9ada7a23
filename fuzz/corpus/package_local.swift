// swift-tools-version:5.7
import PackageDescription

/* .package(path: "../Hidden") /* nested */ */
let package = Package(
    name: "App",
    dependencies: [
        .package(path: "../Core"),
        .package(name: "Net", path: #"Modules/Net"#),
        .package(url: "https://example.org/remote.git", from: "1.0.0"),
        .package(path: "\(root)/X"),
    ],
    targets: [.target(name: "App", dependencies: ["Core"], path: "Sources\u{41}")]
)
