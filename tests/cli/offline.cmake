# The commands that work on files without a gateway.
vx_add_test(NAME tst_cli_offline SOURCES tst_cli_offline.cpp NEEDS_CLI LABELS cli)
