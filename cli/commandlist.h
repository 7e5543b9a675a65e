// The vxgw commands: name, synopsis, summary, entry point. Included with VX_COMMAND defined.
VX_COMMAND("version", "", "Print the program's version and the firmware version it carries.", runVersion)
