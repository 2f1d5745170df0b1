# Sourced by the form-printing tests (not a test itself): print_db DB makes
# a server database with the user ALICE (password "secret"), her print set
# DEFAULT of 12 lines a page and 40 characters a line, and the modules of
# forms/print.tasm as her program PRINT in TEST.
print_db() {
  new_db "$1"
  add_user "$1" alice RESOURCE secret
  korval-admin sql "$1" "INSERT SYSDBA.SYSPRINTPARM_W SET USERNAME = 'ALICE', PRINTFORMAT = 'DEFAULT', \
PRINTER = 'prn', PAGELENGTH = '12', PAGEWIDTH = '40', TOPMARGIN = '0', BOTTOMMARGIN = '0', \
LEFTMARGIN = '0', RIGHTMARGIN = '0', FINALPAGE = 'NO'" >/dev/null
  korval-admin sql "$1" "INSERT SYSDBA.SYSSET_W SET USERNAME = 'ALICE', PRINTFORMAT = 'DEFAULT'" >/dev/null
  talma-asm -o "$work/print.tkc" "$E2E_DIR/forms/print.tasm"
  korval-admin code-file "$1" TEST "$work/print.tkc" >/dev/null
}
