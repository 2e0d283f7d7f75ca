# The release package, made by the target release_zip (scripts/release.sh builds it in build/release):
#   spskonfig-<version>-win32.zip   spskonfig.exe (stripped; signed when a certificate is given), LIESMICH.txt,
#                                   README.txt, SHA256SUMS
#   spskonfig.exe.debug             the program's symbols beside it, for a debugger; not in the zip
# Both are the same bytes for the same commit wherever and whenever they are built (scripts/test.sh checks).
# make-release-zip.py signs when SPSKONFIG_SIGN_P12 and SPSKONFIG_SIGN_PASS are in the environment; the build
# does not track the environment, so scripts/release.sh removes the zip before it builds.
find_program(SPS_PYTHON3 python3 REQUIRED)

set(sps_release_zip ${CMAKE_BINARY_DIR}/spskonfig-${PROJECT_VERSION}-win32.zip)
set(sps_readmes ${PROJECT_SOURCE_DIR}/release/LIESMICH.txt ${PROJECT_SOURCE_DIR}/release/README.txt)
# What goes into the zip; the release test packs the same.
set(sps_pack_args --exe $<TARGET_FILE:spskonfig> --version ${PROJECT_VERSION} --source-dir ${PROJECT_SOURCE_DIR})
foreach(readme IN LISTS sps_readmes)
  list(APPEND sps_pack_args --readme ${readme})
endforeach()

add_custom_command(OUTPUT ${sps_release_zip} ${CMAKE_BINARY_DIR}/spskonfig.exe.debug
  COMMAND ${SPS_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/make-release-zip.py ${sps_pack_args} --out ${sps_release_zip}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:spskonfig>.debug ${CMAKE_BINARY_DIR}/spskonfig.exe.debug
  DEPENDS spskonfig ${sps_readmes} ${PROJECT_SOURCE_DIR}/scripts/make-release-zip.py
  COMMENT "Packing spskonfig-${PROJECT_VERSION}-win32.zip"
  VERBATIM)
add_custom_target(release_zip DEPENDS ${sps_release_zip})

# A signed package with a throwaway CA: osslsigncode verifies it, check-binary.py reports the signature, and two
# signings give the same zip. It needs no Wine.
add_test(NAME release_signing
  COMMAND ${SPS_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/release/signing_test.py
    --pack ${PROJECT_SOURCE_DIR}/scripts/make-release-zip.py --check ${PROJECT_SOURCE_DIR}/scripts/check-binary.py
    -- ${sps_pack_args})
set_tests_properties(release_signing PROPERTIES LABELS release)
