# cmake -DSOURCE=CHANGELOG -DOUTPUT=changelog -DMAINTAINER=... -DDATE=... -P
# The project's CHANGELOG ("reelgate 1.0.0", then "  * " items) in the form
# Debian keeps a native package's changelog: each version's title becomes
# "reelgate (1.0.0) unstable; urgency=medium" and its items end with the
# maintainer's sign-off.
file(STRINGS ${SOURCE} lines)
set(out "")
set(open_entry FALSE)
set(trailer " -- ${MAINTAINER}  ${DATE}\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^reelgate ([^ ]+)$")
    if(open_entry)
      string(APPEND out "\n${trailer}\n")
    endif()
    string(APPEND out "reelgate (${CMAKE_MATCH_1}) unstable; urgency=medium\n")
    set(open_entry TRUE)
  elseif(NOT line STREQUAL "")
    string(APPEND out "${line}\n")
  else()
    string(APPEND out "\n")
  endif()
endforeach()
string(REGEX REPLACE "\n+$" "\n" out "${out}")
string(APPEND out "\n${trailer}")
file(WRITE ${OUTPUT} "${out}")
