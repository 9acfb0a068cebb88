# cmake -DIN=file -DOUT=file -P crlf.cmake: IN with every line ended by
# CR LF, written to OUT.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
