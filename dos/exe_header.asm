; An EXE header around the program's one-segment image, so that DOS loads
; it as it would a .COM: CS and SS at the PSP (the header's segments are
; relative to the image, which DOS puts 10h paragraphs after the PSP), IP
; at 100h, the stack at the top of the segment, and memory for the whole
; segment, no more. DOS loads it wherever the image fits with a little
; room above it for a stack (`least_paragraphs`), even where it cannot
; give the whole segment: the start-up code then moves the stack to the
; top of what it was given, and says how much memory a run needs where
; that is too little, instead of DOS refusing it (DOSBox, without a
; word).
; nasm -f bin -DIMAGE=\"path/to/image\" -o CALLWRIT.EXE exe_header.asm
%ifndef IMAGE
%error "IMAGE must name the image file"
%endif

header_size equ 32
image_size  equ image_end - image_start
file_size   equ header_size + image_size
memory_paragraphs equ (10000h - 100h - image_size + 15) / 16
; 1 KB: the stack that the start-up code's refusal runs on (it takes some
; 400 bytes, and an interrupt needs room too).
least_paragraphs equ 40h

        db 'MZ'
        dw file_size % 512          ; bytes in the last page
        dw (file_size + 511) / 512  ; pages
        dw 0                        ; relocations
        dw header_size / 16         ; header paragraphs
        dw least_paragraphs         ; least memory after the image
        dw memory_paragraphs        ; most memory after the image
        dw 0FFF0h                   ; SS, relative
        dw 0FFFCh                   ; SP
        dw 0                        ; checksum
        dw 100h                     ; IP
        dw 0FFF0h                   ; CS, relative
        dw 1Ch                      ; relocation table
        dw 0                        ; overlay
        times header_size - ($ - $$) db 0
image_start:
        incbin IMAGE
image_end:
