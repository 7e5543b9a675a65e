# vxgw import-dbc.
vx_add_test(NAME tst_cli_importdbc SOURCES tst_cli_importdbc.cpp LIBS vxconfig NEEDS_CLI LABELS cli)
