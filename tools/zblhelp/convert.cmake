# Converts the command help sources into the pages of the build tree:
#   cmake -DZBLHELP=<zblhelp> -DSOURCES=<dir of *.hlp2> [-DTOPICS=<dir of *.hlp2>]
#         -DSTAGE=<work dir> -DOUT=<share/zorbel/help> -P convert.cmake
# The sources are copied into a help tree under STAGE (subdirectories hlp2,
# lib, help), converted there (the run log stays in STAGE/makehelp.log) and
# the pages copied to OUT/html and OUT/text, replacing the pages of the last
# run, so that a removed source leaves no page behind.
foreach(var ZBLHELP SOURCES STAGE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "convert.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/hlp2 ${STAGE}/lib ${STAGE}/help/text)
file(GLOB sources ${SOURCES}/*.hlp2)
if(DEFINED TOPICS)
  file(GLOB topics ${TOPICS}/*.hlp2)
  list(APPEND sources ${topics})
endif()
file(COPY ${sources} DESTINATION ${STAGE}/hlp2)

execute_process(COMMAND ${ZBLHELP} -html -ascii ${STAGE}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zblhelp failed (${result}); see ${STAGE}/makehelp.log")
endif()

file(REMOVE_RECURSE ${OUT}/html ${OUT}/text)
file(MAKE_DIRECTORY ${OUT}/html ${OUT}/text)
file(GLOB html ${STAGE}/help/*.html)
file(GLOB text ${STAGE}/help/text/*.txt)
file(COPY ${html} DESTINATION ${OUT}/html)
file(COPY ${text} DESTINATION ${OUT}/text)
file(TOUCH ${STAGE}/converted.stamp)
