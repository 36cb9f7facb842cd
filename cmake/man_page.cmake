# Writes a program's man page from its --help and --version (cmake -P; run by the build).
#   -DPROGRAM=path -DNAME=talvorin-import -DSUMMARY="one line" -DOUT=file.1
#   [-DEXAMPLES=file] [-DSEE_ALSO="talt-info(1), f3d(1)"]
# The usage lines make the synopsis and the rest of --help the description, kept as the program
# lays it out; EXAMPLES holds commands, each after a line of what it does.
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE help_status)
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE version RESULT_VARIABLE version_status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT help_status EQUAL 0 OR NOT version_status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help or --version failed")
endif()

# roff reads a backslash as an escape and a line starting with . or ' as a request.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REGEX REPLACE "\n$" "" help "${help}")
# A CMake list is split at semicolons: those of the text are held as a code no text has.
string(REPLACE ";" "<semicolon>" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(synopsis "")
set(description "")
foreach(line IN LISTS lines)
  if(description STREQUAL "" AND line MATCHES "^(usage: |       )${NAME}")
    string(REGEX REPLACE "^(usage: |       )" "" line "${line}")
    string(APPEND synopsis "${line}\n")
  else()
    if(line MATCHES "^  ")
      string(SUBSTRING "${line}" 2 -1 line)  # (REGEX REPLACE would take every leading pair)
    endif()
    string(APPEND description "${line}\n")
  endif()
endforeach()
string(REPLACE "<semicolon>" ";" synopsis "${synopsis}")
string(REPLACE "<semicolon>" ";" description "${description}")
roff_text("${synopsis}" synopsis)
roff_text("${description}" description)
roff_text("${SUMMARY}" summary)
roff_text("${NAME}" name)
string(TOUPPER "${NAME}" title)
set(examples "")
if(EXAMPLES)
  file(READ "${EXAMPLES}" examples_text)
  roff_text("${examples_text}" examples_text)
  set(examples ".SH EXAMPLES\n.nf\n${examples_text}.fi\n")
endif()
set(see_also "")
if(SEE_ALSO)
  roff_text("${SEE_ALSO}" see_also_text)
  set(see_also ".SH SEE ALSO\n${see_also_text}\n")
endif()
file(WRITE "${OUT}" ".TH ${title} 1 \"\" \"${version}\" \"User Commands\"
.SH NAME
${name} \\- ${summary}
.SH SYNOPSIS
.nf
${synopsis}.fi
.SH DESCRIPTION
.nf
${description}.fi
${examples}${see_also}")
