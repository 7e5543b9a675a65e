# DBC import: the parser, the selection rules, the import into a bus, and the public corpus.
vx_add_test(NAME tst_dbcparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbcparser.cpp LIBS vxconfig LABELS config)
vx_add_test(NAME tst_dbclayout SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbclayout.cpp LIBS vxconfig LABELS config)
vx_add_test(NAME tst_dbcselection SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbcselection.cpp LIBS vxconfig LABELS config)
vx_add_test(NAME tst_dbcimport SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbcimport.cpp LIBS vxconfig LABELS config)
vx_add_test(NAME tst_dbccorpus SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbccorpus.cpp LIBS vxconfig LABELS config)
