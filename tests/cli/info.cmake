# vxgw info against the gateway simulator in the private network namespace.
vx_add_test(NAME tst_cli_info SOURCES tst_cli_info.cpp NETNS NEEDS_SIM NEEDS_CLI LABELS cli)
