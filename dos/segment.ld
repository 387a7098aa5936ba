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
  /* 6 KB for the stack at the segment's top, which the heap leaves alone
     (its value is the symbol's address), and at least 10 KB for the heap
     (the longest answers need 8.4 KB of it, bench/ measures). */
  __stack_bytes = 0x1800;
  ASSERT(__bss_end <= 0x10000 - __stack_bytes - 0x2800, "the program leaves too little of its segment for its heap and stack")
}
