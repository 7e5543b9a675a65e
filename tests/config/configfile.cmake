# Tests of the configuration file (reader, writer, integrity block).
add_library(vxconfigtext STATIC ${CMAKE_CURRENT_LIST_DIR}/configtext.cpp ${CMAKE_CURRENT_LIST_DIR}/configtext.h)
target_link_libraries(vxconfigtext PUBLIC vxconfig)
vx_add_test(NAME tst_integrityblock SOURCES tst_integrityblock.cpp LIBS vxconfig LABELS config)
vx_add_test(NAME tst_configfile SOURCES tst_configfile.cpp LIBS vxconfigtext LABELS config)
vx_add_test(NAME tst_configsave SOURCES tst_configsave.cpp LIBS vxconfigtext LABELS config)
