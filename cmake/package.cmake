# The Debian package: cpack -G DEB in a build folder makes
# corvantis_<version>_<arch>.deb from everything the install rules place.
# Included last, so that every target and install rule is already known.
set(CPACK_PACKAGE_NAME corvantis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "corvantis")
set(CPACK_PACKAGE_CONTACT "corvantis maintainers <maintainers@corvantis.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "small scripting language with exact decimal numbers, and its terminal window")
set(CPACK_PACKAGE_DESCRIPTION
    "corvantis is a small, statically declared scripting language whose numbers are\n\
exact decimals of unbounded size. The package holds the interpreter corv (file\n\
runs and an interactive prompt), the terminal window corv-term when it was\n\
built, their manual pages, editor support for Vim and TextMate-based editors,\n\
example programs and the library directory for shared spaceships.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
# The C and C++ runtime libraries come from the binaries' own links; the window
# adds GTK 4 and VTE for GTK 4 the same way.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)
