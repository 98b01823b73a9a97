# Runs tamberlune_rc as the build does: a good script writes the table and a depfile naming
# what it read; a bad one exits non-zero with "file:line: error:" and leaves no output behind.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${RC} --depfile ${WORK}/good.d -o ${WORK}/good.cpp ${SOURCE}/test.rc
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/good.cpp)
  message(FATAL_ERROR "the test script did not compile (${status}): ${errors}")
endif()
file(READ ${WORK}/good.d depfile)
foreach(input test.rc test_ids.h data/mono.bmp data/app.ico data/blob.bin)
  string(FIND "${depfile}" "${SOURCE}/${input}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the depfile does not name ${input}: ${depfile}")
  endif()
endforeach()

file(WRITE ${WORK}/bad.rc "// a menu with a missing comma\n1 MENU\nBEGIN\n    MENUITEM \"Open\" 100\nEND\n")
execute_process(COMMAND ${RC} --depfile ${WORK}/bad.d -o ${WORK}/bad.cpp ${WORK}/bad.rc
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0)
  message(FATAL_ERROR "a bad script compiled")
endif()
string(FIND "${errors}" "${WORK}/bad.rc:4: error: expected ',' after the menu item's text, found the number 100" at)
if(at EQUAL -1)
  message(FATAL_ERROR "unexpected message: ${errors}")
endif()
foreach(left bad.cpp bad.cpp.tmp bad.d)
  if(EXISTS ${WORK}/${left})
    message(FATAL_ERROR "a bad script left ${left} behind")
  endif()
endforeach()
