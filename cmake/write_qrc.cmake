# Script mode: lists every file under DIR in a .qrc with the given PREFIX.
file(GLOB_RECURSE files RELATIVE ${DIR} ${DIR}/*)
list(SORT files)
set(text "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"${PREFIX}\">\n")
foreach(f IN LISTS files)
  string(APPEND text "  <file alias=\"${f}\">${DIR}/${f}</file>\n")
endforeach()
string(APPEND text "</qresource>\n</RCC>\n")
file(WRITE ${OUTPUT} "${text}")
