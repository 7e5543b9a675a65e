// The vxgw commands: name, synopsis, summary, entry point. Included with VX_COMMAND defined.
VX_COMMAND("version", "", "Print the program's version and the firmware version it carries.", runVersion)
VX_COMMAND("discover", "[--seconds S] [--json]", "List the gateways that answer discovery within S seconds (default 3).", runDiscover)
VX_COMMAND("new", "--buses 3|8 -o OUT", "Write an empty configuration for 3 (Lumo) or 8 (Varo) buses.", runNew)
VX_COMMAND("dump", "FILE", "Print a configuration file as JSON.", runDump)
VX_COMMAND("image", "FILE -o OUT", "Write the device image of a configuration file.", runImage)
VX_COMMAND("digest", "FILE", "Print the SHA-256 digest of a configuration file without its integrity block.", runDigest)
VX_COMMAND("check", "FILE [--buses N] [--max-tx N] [--max-rx N] [--max-signals N]",
           "Check a configuration against a device's limits; print each problem.", runCheck)
VX_COMMAND("convert", "FILE --buses 3|8 -o OUT", "Convert a configuration between Lumo (3 buses) and Varo (8).", runConvert)
VX_COMMAND("info", "--device D [--json] [--local-address ADDR]", "Connect to a gateway and print its version, bus count and limits.", runInfo)
