# vxgw build and new: configurations as code.
vx_add_test(NAME tst_cli_build SOURCES tst_cli_build.cpp NEEDS_CLI LABELS cli)
