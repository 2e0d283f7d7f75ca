# The release package, made by the target release_zip (scripts/release.sh builds it in build/release):
#   spskonfig-<version>-win32.zip   spskonfig.exe (stripped), LIESMICH.txt, README.txt, SHA256SUMS
#   spskonfig.exe.debug             the program's symbols beside it, for a debugger; not in the zip
# Both are the same bytes for the same commit wherever and whenever they are built (scripts/test.sh checks).
find_program(SPS_PYTHON3 python3 REQUIRED)

set(sps_release_zip ${CMAKE_BINARY_DIR}/spskonfig-${PROJECT_VERSION}-win32.zip)
set(sps_readmes ${PROJECT_SOURCE_DIR}/release/LIESMICH.txt ${PROJECT_SOURCE_DIR}/release/README.txt)
set(sps_readme_args)
foreach(readme IN LISTS sps_readmes)
  list(APPEND sps_readme_args --readme ${readme})
endforeach()

add_custom_command(OUTPUT ${sps_release_zip} ${CMAKE_BINARY_DIR}/spskonfig.exe.debug
  COMMAND ${SPS_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/make-release-zip.py
    --exe $<TARGET_FILE:spskonfig> --version ${PROJECT_VERSION} ${sps_readme_args}
    --source-dir ${PROJECT_SOURCE_DIR} --out ${sps_release_zip}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:spskonfig>.debug ${CMAKE_BINARY_DIR}/spskonfig.exe.debug
  DEPENDS spskonfig ${sps_readmes} ${PROJECT_SOURCE_DIR}/scripts/make-release-zip.py
  COMMENT "Packing spskonfig-${PROJECT_VERSION}-win32.zip"
  VERBATIM)
add_custom_target(release_zip DEPENDS ${sps_release_zip})
