#!/bin/sh
# Compiler launcher: compiler_launcher.sh <checkout> <ccache> <compiler> <arguments...>.
# Every compile goes through ccache but a precompiled header's: the header holds the absolute paths
# of the checkout that built it, and ccache can serve one built in another checkout whose headers
# differ, which then clashes with this checkout's own headers. It is built afresh each time.
checkout=$1
ccache=$2
shift 2
case " $* " in
  *" -x c++-header "* | *" -x c-header "*) exec "$@" ;;
esac
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
  CCACHE_BASEDIR=$checkout exec "$ccache" "$@"
