#!/usr/bin/env bash
# Usage: lintian.sh PACKAGE_DIR
# Lintian finds no error and no warning in the packages but these, which do
# not apply to packages of our own:
#   no-manual-page                 the programs' manual is their --help and the README
#   initial-upload-closes-no-bugs  an upload to Debian's archive closes its ITP bug
#   maintscript-calls-ldconfig     CPack adds ldconfig for the plug-in under /usr/lib;
#                                  harmless for a library no program links
set -euo pipefail
known=no-manual-page,initial-upload-closes-no-bugs,maintscript-calls-ldconfig
lintian --fail-on error,warning --suppress-tags "$known" --tag-display-limit 0 "$1"/*.deb
echo "lintian: no error or warning beyond $known"
