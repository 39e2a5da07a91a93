// The bytes of the carried tools, included verbatim from the built programs by the
// assembler. CMake copies each program into the build tree and names the copy in
// FERLIN_CARRIED_VANTREL / FERLIN_CARRIED_DIVXMUX; a tool that is not built is carried
// as an empty resource.


#define FERLIN_CARRY_FILE(sym, file)                                  \
  __asm__(".section .rodata\n"                                        \
          ".balign 16\n"                                              \
          ".global " #sym "_begin\n"                                  \
          ".hidden " #sym "_begin\n"                                  \
          ".type " #sym "_begin, @object\n" #sym "_begin:\n"          \
          ".incbin \"" file "\"\n"                                    \
          ".global " #sym "_end\n"                                    \
          ".hidden " #sym "_end\n"                                    \
          ".type " #sym "_end, @object\n" #sym "_end:\n"              \
          ".byte 0\n"                                                 \
          ".previous\n");

#define FERLIN_CARRY_NOTHING(sym)                                     \
  __asm__(".section .rodata\n"                                        \
          ".global " #sym "_begin\n"                                  \
          ".hidden " #sym "_begin\n" #sym "_begin:\n"                 \
          ".global " #sym "_end\n"                                    \
          ".hidden " #sym "_end\n" #sym "_end:\n"                     \
          ".byte 0\n"                                                 \
          ".previous\n");

#ifdef FERLIN_CARRIED_VANTREL
FERLIN_CARRY_FILE(ferlin_carried_vantrel, FERLIN_CARRIED_VANTREL)
#else
FERLIN_CARRY_NOTHING(ferlin_carried_vantrel)
#endif

#ifdef FERLIN_CARRIED_DIVXMUX
FERLIN_CARRY_FILE(ferlin_carried_divxmux, FERLIN_CARRIED_DIVXMUX)
#else
FERLIN_CARRY_NOTHING(ferlin_carried_divxmux)
#endif
