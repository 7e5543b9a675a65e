// The vxgw commands: name, synopsis, summary, entry point. Included with VX_COMMAND defined.
VX_COMMAND(
    "version", "[--json]", "Print the program's version and the firmware version it carries.", runVersion)
VX_COMMAND("discover", "[--seconds S] [--json]",
    "List the gateways that answer discovery within S seconds (default 3), each with its --device argument.",
    runDiscover)
VX_COMMAND("new", "--buses 3|8 [--enable-bus N]... [--mode MODE] [--rate RATE] -o OUT",
    "Write a new configuration for 3 (Lumo) or 8 (Varo) buses, the buses given enabled.", runNew)
VX_COMMAND("dump", "FILE", "Print a configuration file as JSON.", runDump)
VX_COMMAND("build", "FILE.json -o OUT",
    "Write the configuration file described by JSON in the form dump prints; each entry the model refuses is "
    "named.",
    runBuild)
VX_COMMAND("image", "FILE -o OUT", "Write the device image of a configuration file.", runImage)
VX_COMMAND("digest", "FILE", "Print the SHA-256 digest of a configuration file without its integrity block.",
    runDigest)
VX_COMMAND("check", "FILE [--buses N] [--max-tx N] [--max-rx N] [--max-signals N]",
    "Check a configuration against a device's limits; print each problem.", runCheck)
VX_COMMAND("convert", "FILE --buses 3|8 -o OUT",
    "Convert a configuration between Lumo (3 buses) and Varo (8).", runConvert)
VX_COMMAND("import-dbc", "DBC --bus N (--config IN | --buses 3|8) -o OUT [--id ID ...]",
    "Import messages of a DBC file (all, or those given) with all their signals into bus N (from 1) of a "
    "configuration; print the problems.",
    runImportDbc)
VX_COMMAND("info", "--device D [--json] [--local-address ADDR]",
    "Connect to a gateway and print its version, bus count and limits.", runInfo)
VX_COMMAND("send", "FILE --device D [--backup] [--apply [--wait S]] [--json]",
    "Check a configuration against a gateway and send it (with --backup also the file itself); --apply "
    "resets "
    "the gateway to apply it.",
    runSend)
VX_COMMAND("retrieve", "--device D -o OUT [--json]", "Fetch the configuration file stored on a gateway.",
    runRetrieve)
VX_COMMAND("erase", "--device D", "Erase the configuration stored on a gateway.", runErase)
VX_COMMAND("restart", "--device D [--wait S] [--json]",
    "Restart a gateway; with --wait, wait up to S seconds for it to come back and print its version.",
    runRestart)
VX_COMMAND("stats", "--device D [--json]", "Print a gateway's system statistics once.", runStats)
VX_COMMAND("set",
    "--device D --bus N [--termination on|off] [--send-stats on|off] [--stats-id HEX] [--tx-enable on|off] "
    "[--bus-load on|off] [--json]",
    "Change bus settings of a gateway while it runs (bus N from 1), each confirmed by the gateway.", runSet)
VX_COMMAND("firmware", "--device D [--package FILE] [--wait S] [--json]",
    "Install a firmware package (default: the one carried) and wait up to S seconds (default 60) for the "
    "gateway to come back with it.",
    runFirmware)
VX_COMMAND("capture", "--device D --bus N [--seconds S] [--format txt|candump|asc|pcapng] -o FILE|- [--json]",
    "Capture the frames of bus N (1 to 8) for S seconds (default 10, Ctrl-C ends sooner) into a file or "
    "standard output.",
    runCapture)
VX_COMMAND("log", "--device D [-o DIR] [--erase] [--json]",
    "Unload the diagnostic log as an image and a text file (in DIR or the log image folder); --erase erases "
    "it afterwards.",
    runLog)
VX_COMMAND("decode-log", "IMAGE -o TEXT", "Convert a diagnostic log image into its text file.", runDecodeLog)
