# The README's command-line session, run as written.
vx_add_test(NAME tst_cli_readme SOURCES tst_cli_readme.cpp NETNS NEEDS_SIM NEEDS_CLI LABELS cli)
