# dorvane_bench_scroll_peers(<target>): builds the two peers that scroll into a
# benchmark when they are installed, and leaves them out otherwise: psqlODBC's
# keyset cursor through unixODBC (packages odbc-postgresql and unixodbc-dev)
# and Qt's scrollable query (libqt5sql5-psql and qtbase5-dev). Neither is
# needed to build or run a benchmark. The peers' sources live in bench/scan.
function(dorvane_bench_scroll_peers target)
  pkg_check_modules(BENCH_ODBC QUIET IMPORTED_TARGET odbc)
  find_file(BENCH_PSQLODBC psqlodbcw.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc NO_DEFAULT_PATH)
  find_package(Qt5 QUIET COMPONENTS Sql)
  set(dir ${PROJECT_SOURCE_DIR}/bench/scan)
  target_sources(${target} PRIVATE ${dir}/OdbcPeer.cpp ${dir}/QtPeer.cpp)
  if(BENCH_ODBC_FOUND AND BENCH_PSQLODBC)
    target_link_libraries(${target} PRIVATE PkgConfig::BENCH_ODBC)
    set_source_files_properties(${dir}/OdbcPeer.cpp TARGET_DIRECTORY ${target} PROPERTIES COMPILE_DEFINITIONS
                                "DORVANE_BENCH_ODBC;DORVANE_BENCH_PSQLODBC=\"${BENCH_PSQLODBC}\"")
  endif()
  if(Qt5Sql_FOUND)
    target_link_libraries(${target} PRIVATE Qt5::Sql)
    set_source_files_properties(${dir}/QtPeer.cpp TARGET_DIRECTORY ${target} PROPERTIES COMPILE_DEFINITIONS
                                DORVANE_BENCH_QT)
    # Qt's own libraries are built for position-independent code.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
endfunction()
