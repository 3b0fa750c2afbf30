# make install: every rule for what lands under PREFIX, in one place. A deliverable that is built
# later adds its line here.
#
#   PREFIX/include/ktrpt32.h
#   PREFIX/lib/pkgconfig/ktrpt32.pc
#   PREFIX/lib/ktw/            the product directory
#     libktrpt32.so.3.0.0, libktrpt32.so.3, libktrpt32.so
#     libktwui.so              the window model (one per process)
#     libktwuiqt.so            its desktop renderer (linked by the programs that show windows,
#                              loaded from here by libktwui.so for programs that only call the library)
#     libktwplatform.so        the platform services (one clock, root and registry per process)
#     ktwrun                   the runtime program (the stand-in of outside/ktwrun)
#     kvbgsch                  the background scheduler (scheduler/service)
#     kvsched                  the scheduler editor (scheduler/editor)
#     ktwsql.ini               the per-DBMS settings
#   PREFIX/lib/systemd/user/kvbgsch.service   the background scheduler as a user service
#
# Why the library itself lives in the product directory rather than in PREFIX/lib: the runtime
# finds the runtime program and ktwsql.ini in the directory of libktrpt32.so (by dladdr, symlinks
# resolved), and modules are loaded only from the product's own directories. With the real file
# there, an installed user needs no ProgDir32 in KTW.INI and nothing else edited. A symlink in
# PREFIX/lib would not do: the loader's $ORIGIN for a library reached through a symlink is the
# symlink's folder, so libktrpt32.so could not find the window-model library beside it. Callers
# therefore reach the product directory through ktrpt32.pc, whose Libs carry both -L and -rpath;
# that also works for any PREFIX without root or ldconfig.
#
# The paths are fixed rather than taken from GNUInstallDirs so that the product directory is
# PREFIX/lib/ktw on every distribution. `cmake --install --prefix P` (the Makefile's PREFIX) may
# differ from the configured prefix, so ktrpt32.pc is written at install time.

set(KTW_INSTALL_INCLUDEDIR include)
set(KTW_INSTALL_LIBDIR lib)
set(KTW_INSTALL_PRODUCTDIR ${KTW_INSTALL_LIBDIR}/ktw)

# Product-directory binaries find the shared libraries installed beside them.
set(ktw_product_binaries ktrpt32 ktwrun)
# Deliverables that have landed add themselves here.
foreach(deliverable ktw32 ktw-regsvr kvbgsch kvsched)
  if(TARGET ${deliverable})
    list(APPEND ktw_product_binaries ${deliverable})
  endif()
endforeach()
foreach(module ui ui_qt platform)
  if(TARGET ${module})
    get_target_property(ktw_module_type ${module} TYPE)
    if(ktw_module_type STREQUAL "SHARED_LIBRARY")
      list(APPEND ktw_product_binaries ${module})
    endif()
  endif()
endforeach()
set_target_properties(${ktw_product_binaries} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${ktw_product_binaries}
        LIBRARY DESTINATION ${KTW_INSTALL_PRODUCTDIR}
        RUNTIME DESTINATION ${KTW_INSTALL_PRODUCTDIR}
        PUBLIC_HEADER DESTINATION ${KTW_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/runtime/ktwsql.ini DESTINATION ${KTW_INSTALL_PRODUCTDIR})

get_target_property(ktw_ktrpt32_version ktrpt32 VERSION)
set(ktw_pc_template ${CMAKE_SOURCE_DIR}/cmake/ktrpt32.pc.in)
install(CODE "
  set(KTRPT32_PC_VERSION ${ktw_ktrpt32_version})
  set(KTRPT32_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(KTRPT32_PC_INCLUDEDIR ${KTW_INSTALL_INCLUDEDIR})
  set(KTRPT32_PC_LIBDIR ${KTW_INSTALL_LIBDIR})
  set(KTRPT32_PC_PRODUCTDIR ${KTW_INSTALL_PRODUCTDIR})
  set(pc \"\${CMAKE_INSTALL_PREFIX}/${KTW_INSTALL_LIBDIR}/pkgconfig/ktrpt32.pc\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${pc}\")
  configure_file(${ktw_pc_template} \"\$ENV{DESTDIR}\${pc}\" @ONLY)
  # The manifest lists installed paths as they will be, without DESTDIR, like file(INSTALL).
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
")

# The installed tree, tried as its user would try it: install into a scratch DESTDIR, build a
# C program with pkg-config, open and run a report through the installed runtime program.
if(NOT KTW_FUZZ AND TARGET ktw-sample-library)
  if(KTW_SANITIZE)
    set(ktw_install_test_cflags "-fsanitize=address,undefined")
  endif()
  add_test(NAME install_and_build_against_it
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/install_test.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:ktw-sample-library> "${ktw_install_test_cflags}")
endif()

# The user unit of the background scheduler, its ExecStart pointed at this install's program.
if(TARGET kvbgsch)
  set(ktw_unit_source ${CMAKE_SOURCE_DIR}/scheduler/service/kvbgsch.service)
  install(CODE "
    file(READ \"${ktw_unit_source}\" unit)
    string(REPLACE \"ExecStart=/usr/local/lib/ktw/kvbgsch\"
           \"ExecStart=\${CMAKE_INSTALL_PREFIX}/${KTW_INSTALL_PRODUCTDIR}/kvbgsch\" unit \"\${unit}\")
    file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KTW_INSTALL_LIBDIR}/systemd/user/kvbgsch.service\" \"\${unit}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KTW_INSTALL_LIBDIR}/systemd/user/kvbgsch.service\")
  ")
endif()
