/* The program as one 64 KB segment, as DOS loads a .COM: code, data and
   the zeroed data from offset 0x100 (after the PSP), then the heap, and
   the stack at the top. The start-up code comes first. */
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
  }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
  /* 6 KB for the stack at the top of the memory, which the heap leaves
     alone (its value is the symbol's address), and at least 10 KB for the
     heap (the longest answers need 8.4 KB of it, bench/ measures). A run
     needs 62 KB from the PSP (a round figure for users, which the code may
     grow into), and the start-up code ends one that DOS gave less. */
  __stack_bytes = 0x1800;
  __heap_least = 0x2800;
  __memory_needed_paragraphs = 0xF80;
  ASSERT(__bss_end + __heap_least + __stack_bytes <= __memory_needed_paragraphs * 16, "the program leaves too little of the 62 KB a run needs for its heap and stack")
}
