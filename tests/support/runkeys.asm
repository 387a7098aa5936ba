; RUNKEYS.COM: runs a DOS program with the keyboard BIOS (int 16h) played
; from KEYS.BIN, for the DOS build's tests under DOSBox.
;   RUNKEYS program.exe [drive:] [arguments]
; With a drive, the program runs with that one current (RUNKEYS's own files
; stay where it was started: they are all opened first); the arguments are
; the program's command tail.
; KEYS.BIN holds 16-bit key words as int 16h gives them (scan code high,
; character low), and markers:
;   FFFFh  the screen now: text video memory (4000 bytes, the monochrome
;          one's in mode 7) and the cursor's column and row (one byte
;          each), appended to SCREENS.BIN
;   FFFEh  Ctrl-Break: int 1Bh, as the BIOS's keyboard handler calls it,
;          and the word 0000h in the buffer
;   FFFDh  the next write to a file (a handle past the standard five)
;          meets a critical error: int 24h with the code in the word after
;          the marker, as DOS calls it; answered Fail, the write fails
;          with error 83
;   FFFCh  Ctrl-C as DOS meets it: int 23h
;   FFFBh  the program's whole segment, 64 KB, to MEMORY.BIN (for bench/)
;   FFFAh  as FFFDh, but Fail is not allowed: whatever the program's int
;          24h answers, the program is ended as DOS ends it on Abort
;   FFF9h  the next write to a file stores only as many of its bytes as
;          the word after the marker says: then, where FFFDh armed a
;          critical error, that error (a disk that fails part-way), and
;          otherwise the write says it wrote no more (a disk that filled)
; Without KEYS.BIN the keyboard is the BIOS's own: nothing is played, and
; KEYLOG.BIN gets an "r" each time the program takes a key (int 16h
; function 00h or 10h) and a "w" when it finds none waiting (01h or 11h)
; after taking one, each written through at once: whoever types at DOSBox
; waits for the program to have taken each key and to be waiting again.
; When the words run out, Ctrl-Break, and no key waits from then on, so a
; run that waits for more ends (and one that ignores the break key hangs
; until the test gives up on it).
; Once the program has ended, the screen is added to SCREENS.BIN once more.
; RESULT.TXT gets the program's exit code and whether the vectors it may
; hook (1Bh, 23h, 24h) are back as they were: "255 same", then how many
; times it read the clock through int 1Ah function 00h (which clears the
; BIOS's midnight flag): "clock 00000", and the largest block of free
; memory just before the program was run, in paragraphs: "free 00000".
        org 100h

start:
        mov sp, stack_top
        ; Keep only what this program needs, so the one it runs has room.
        mov ah, 4Ah
        mov bx, (end_of_program - start + 100h + 15) / 16
        int 21h
        ; The program's name, from the command tail.
        mov si, 81h
        mov di, program
.skip:  lodsb
        cmp al, ' '
        je .skip
.name:  cmp al, 0Dh
        je .named
        cmp al, ' '
        je .named
        stosb
        lodsb
        jmp .name
.named: mov byte [di], 0
        ; A drive to run it on, a letter and a colon alone; then the
        ; program's own command tail, if any.
        dec si
.blank: lodsb
        cmp al, ' '
        je .blank
        cmp al, 0Dh
        je .nodrive
        cmp byte [si], ':'
        jne .tail
        cmp byte [si + 1], ' '
        je .drive
        cmp byte [si + 1], 0Dh
        jne .tail
.drive: and al, 0DFh
        sub al, 'A'
        mov [run_drive], al
        inc si
        jmp .blank
.tail:  dec si
        mov di, tail_text
        mov al, ' '
        stosb
.more:  lodsb
        cmp al, 0Dh
        je .ended
        stosb
        jmp .more
.ended: mov byte [di], 0Dh
        mov ax, di
        sub ax, tail_text
        mov [tail_length], al
.nodrive:
        ; The keys.
        mov ax, 3D00h
        mov dx, keys_name
        int 21h
        jnc .keys
        mov byte [playing], 0
        jmp .keyless
.keys:  mov bx, ax
        mov ah, 3Fh
        mov cx, keys_end - keys
        mov dx, keys
        int 21h
        jc fail
        add ax, keys
        mov [keys_limit], ax
        mov ah, 3Eh
        int 21h
.keyless:
        cmp byte [playing], 0
        jne .logless
        mov ah, 3Ch
        xor cx, cx
        mov dx, keylog_name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 3Eh
        int 21h
.logless:
        ; The screens' file.
        mov ah, 3Ch
        xor cx, cx
        mov dx, screens_name
        int 21h
        jc fail
        mov [screens_handle], ax
        mov ah, 3Ch
        xor cx, cx
        mov dx, result_name
        int 21h
        jc fail
        mov [result_handle], ax
        ; The vectors as they are, and int 16h taken over.
        mov di, vectors_before
        call save_vectors
        mov ax, 3516h
        int 21h
        mov [old16], bx
        mov [old16 + 2], es
        mov ax, 3521h
        int 21h
        mov [old21], bx
        mov [old21 + 2], es
        mov ax, 351Ah
        int 21h
        mov [old1a], bx
        mov [old1a + 2], es
        push cs
        pop es
        mov dx, on_keyboard
        cmp byte [playing], 0
        jne .played
        mov dx, on_bios_keyboard
.played:
        mov ax, 2516h
        int 21h
        mov ax, 2521h
        mov dx, on_dos
        int 21h
        mov ax, 251Ah
        mov dx, on_clock
        int 21h
        ; Run it, on its drive.
        mov dl, [run_drive]
        cmp dl, 0FFh
        je .here
        mov ah, 0Eh
        int 21h
.here:
        mov [param_tail + 2], cs
        mov [param_fcb1 + 2], cs
        mov [param_fcb2 + 2], cs
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov [free_paragraphs], bx
        mov [saved_sp], sp
        mov [saved_ss], ss
        mov ax, 4B00h
        mov dx, program
        mov bx, param_block
        int 21h
        cli
        mov ss, [cs:saved_ss]
        mov sp, [cs:saved_sp]
        sti
        push cs
        pop ds
        push cs
        pop es
        mov byte [exec_failed], 0
        jnc .ran
        mov byte [exec_failed], 1
.ran:   call dump_screen                  ; the screen as the program left it
        ; int 16h and int 21h back, then the vectors compared.
        push ds
        mov ax, 2516h
        lds dx, [old16]
        int 21h
        pop ds
        push ds
        mov ax, 2521h
        lds dx, [old21]
        int 21h
        pop ds
        push ds
        mov ax, 251Ah
        lds dx, [old1a]
        int 21h
        pop ds
        push cs
        pop es
        mov di, vectors_after
        call save_vectors
        mov si, vectors_before
        mov di, vectors_after
        mov cx, 6
        repe cmpsw
        mov si, same_text
        je .same
        mov si, changed_text
.same:  ; "NNN same\r\n"
        mov ah, 4Dh
        int 21h
        cmp byte [exec_failed], 0
        je .code
        mov al, 254                       ; could not be run at all
.code:  mov di, result
        xor ah, ah
        mov bl, 100
        div bl
        add al, '0'
        stosb
        mov al, ah
        xor ah, ah
        mov bl, 10
        div bl
        add ax, '00'
        stosw
        mov al, ' '
        stosb
.copy:  lodsb
        stosb
        cmp al, 0Ah
        jne .copy
        ; "clock NNNNN\r\n", "free NNNNN\r\n"
        mov si, clock_text
        mov cx, 6
        rep movsb
        mov ax, [clock_reads]
        call put_number
        mov si, free_text
        mov cx, 5
        rep movsb
        mov ax, [free_paragraphs]
        call put_number
        mov bx, [result_handle]
        mov cx, di
        sub cx, result
        mov dx, result
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov bx, [screens_handle]
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

; AX in five digits at ES:DI, then CR LF.
put_number:
        mov bx, 10000
.digit: xor dx, dx
        div bx
        add al, '0'
        stosb
        mov ax, dx
        push ax
        mov ax, bx
        xor dx, dx
        mov bx, 10
        div bx
        mov bx, ax
        pop ax
        cmp bx, 0
        jne .digit
        mov ax, 0A0Dh
        stosw
        ret

; The words at 1Bh, 23h and 24h into ES:DI.
save_vectors:
        push ds
        xor ax, ax
        mov ds, ax
        mov si, 1Bh * 4
        movsw
        movsw
        mov si, 23h * 4
        movsw
        movsw
        movsw
        movsw
        pop ds
        ret

; The next word for the program, markers done: in AX, with no key taken;
; carry set when the words have run out (the break key is pressed then).
next_word:
        push si
        push ds
        push cs
        pop ds
.again: mov si, [key_at]
        cmp si, [keys_limit]
        jb .have
        int 1Bh
        stc
        jmp .out
.have:  mov ax, [si]
        cmp ax, 0FFFFh
        jne .notdump
        add word [key_at], 2
        call dump_screen
        jmp .again
.notdump:
        cmp ax, 0FFFEh
        jne .notbreak
        ; The BIOS calls int 1Bh, and leaves 0000h for the next read.
        mov word [si], 0
        int 1Bh
        jmp .again
.notbreak:
        cmp ax, 0FFFCh
        jne .notdos
        add word [key_at], 2
        int 23h
        jmp .again
.notdos:
        cmp ax, 0FFFBh
        jne .notmemory
        add word [key_at], 2
        call dump_memory
        jmp .again
.notmemory:
        cmp ax, 0FFF9h
        jne .notpartial
        mov ax, [si + 2]
        mov [partial_bytes], ax
        mov byte [partial_armed], 1
        add word [key_at], 4
        jmp .again
.notpartial:
        cmp ax, 0FFFAh
        jne .notnofail
        mov byte [critical_no_fail], 1
        mov ax, 0FFFDh
.notnofail:
        cmp ax, 0FFFDh
        jne .done
        mov ax, [si + 2]
        mov [critical_code], ax
        mov byte [critical_armed], 1
        add word [key_at], 4
        jmp .again
.done:  clc
.out:   pop ds
        pop si
        ret

dump_screen:
        push ax
        push bx
        push cx
        push dx
        push ds
        mov ah, 0Fh
        int 10h
        mov dx, 0B800h
        cmp al, 7
        jne .colour
        mov dx, 0B000h
.colour:
        mov ds, dx
        mov ah, 40h
        mov bx, [cs:screens_handle]
        mov cx, 4000
        xor dx, dx
        pushf
        call far [cs:old21]
        pop ds
        mov ah, 3
        xor bh, bh
        int 10h
        mov [cursor], dl
        mov [cursor + 1], dh
        mov ah, 40h
        mov bx, [screens_handle]
        mov cx, 2
        mov dx, cursor
        pushf
        call far [cs:old21]
        pop dx
        pop cx
        pop bx
        pop ax
        ret

; The caller's whole segment (the program's: it calls int 16h itself) to
; MEMORY.BIN, in two halves.
dump_memory:
        push ax
        push bx
        push cx
        push dx
        push ds
        mov ah, 3Ch
        xor cx, cx
        mov dx, memory_name
        pushf
        call far [cs:old21]
        jc .failed
        mov bx, ax
        mov ds, [cs:caller_segment]
        xor dx, dx
        mov cx, 8000h
        mov ah, 40h
        pushf
        call far [cs:old21]
        mov dx, 8000h
        mov cx, 8000h
        mov ah, 40h
        pushf
        call far [cs:old21]
        mov ah, 3Eh
        pushf
        call far [cs:old21]
.failed:
        pop ds
        pop dx
        pop cx
        pop bx
        pop ax
        ret

on_keyboard:
        push bp
        mov bp, sp
        push ax
        mov ax, [bp + 4]
        mov [cs:caller_segment], ax
        pop ax
        pop bp
        cmp ah, 0
        je .read
        cmp ah, 10h
        je .read
        cmp ah, 1
        je .peek
        cmp ah, 11h
        je .peek
        jmp far [cs:old16]
.read:  call next_word
        jc .none
        add word [cs:key_at], 2
        iret
.none:  xor ax, ax
        iret
.peek:  call next_word
        ; ZF clear when a key waits, in the flags the caller gets back.
        push bp
        mov bp, sp
        jc .nokey
        and word [bp + 6], ~40h
        pop bp
        iret
.nokey: or word [bp + 6], 40h
        pop bp
        iret

; int 16h with the BIOS's own keys: each key taken, and each time the
; program finds none waiting, noted in KEYLOG.BIN.
on_bios_keyboard:
        cmp ah, 0
        je .read
        cmp ah, 10h
        je .read
        cmp ah, 1
        je .peek
        cmp ah, 11h
        je .peek
        jmp far [cs:old16]
.read:  push ax
        mov al, 'r'
        call note_key
        pop ax
        jmp far [cs:old16]
.peek:  pushf
        call far [cs:old16]
        ; The BIOS's answer in ZF, into the flags the caller gets back.
        push bp
        mov bp, sp
        jz .none
        and word [bp + 6], ~40h
        pop bp
        iret
.none:  or word [bp + 6], 40h
        pop bp
        push ax
        mov al, 'w'
        call note_key
        pop ax
        iret

; AL added to KEYLOG.BIN, which is opened and closed each time: DOSBox
; writes a file through to the host's only when it is closed. A "w" after
; a "w" is not written again.
note_key:
        cmp al, 'w'
        jne .write
        cmp byte [cs:last_note], 'w'
        je .done
.write: push ax
        push bx
        push cx
        push dx
        push ds
        push cs
        pop ds
        mov [last_note], al
        mov ax, 3D01h
        mov dx, keylog_name
        pushf
        call far [cs:old21]
        jc .closed
        mov bx, ax
        mov ax, 4202h
        xor cx, cx
        xor dx, dx
        pushf
        call far [cs:old21]
        mov ah, 40h
        mov cx, 1
        mov dx, last_note
        pushf
        call far [cs:old21]
        mov ah, 3Eh
        pushf
        call far [cs:old21]
.closed:
        pop ds
        pop dx
        pop cx
        pop bx
        pop ax
.done:  ret

; int 1Ah: function 00h counted, then the BIOS's own.
on_clock:
        cmp ah, 0
        jne .pass
        inc word [cs:clock_reads]
.pass:  jmp far [cs:old1a]

; int 21h: a write to a file handle stores only part of its bytes, and
; meets the critical error, as armed.
on_dos:
        cmp ah, 40h
        jne .pass
        cmp bx, 5
        jb .pass
        cmp cx, 0
        je .pass
        cmp byte [cs:partial_armed], 0
        je .whole
        mov byte [cs:partial_armed], 0
        push cx
        cmp cx, [cs:partial_bytes]
        jbe .store
        mov cx, [cs:partial_bytes]
.store: pushf
        call far [cs:old21]
        pop cx
        cmp byte [cs:critical_armed], 0
        jne .whole
        ; As DOS says the disk is full: fewer bytes written, no carry.
        push bp
        mov bp, sp
        and word [bp + 6], ~1
        pop bp
        iret
.whole: cmp byte [cs:critical_armed], 0
        je .pass
        mov byte [cs:critical_armed], 0
        push bx
        push cx
        push dx
        push si
        push di
        push bp
        push ds
        push es
        mov di, [cs:critical_code]
        mov ax, 3900h                     ; a write, on a disk; Fail, Retry, Ignore allowed
        cmp byte [cs:critical_no_fail], 0
        je .ask
        mov ax, 3100h                     ; the same, but Fail not allowed
.ask:   int 24h
        pop es
        pop ds
        pop bp
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        cmp byte [cs:critical_no_fail], 0
        je .mayfail
        ; Fail where it is not allowed is Abort: DOS ends the program, its
        ; int 22h-24h put back from its PSP, and no other vector.
        mov ax, 4C00h
        jmp far [cs:old21]
.mayfail:
        cmp al, 3
        jne .notfail
        mov ax, 83
        push bp
        mov bp, sp
        or word [bp + 6], 1               ; carry: failed
        pop bp
        iret
.notfail:
        mov ax, 0FFFFh                    ; any other answer is a fault of the handler
        push bp
        mov bp, sp
        or word [bp + 6], 1
        pop bp
        iret
.pass:  jmp far [cs:old21]

keys_name       db 'KEYS.BIN', 0
screens_name    db 'SCREENS.BIN', 0
result_name     db 'RESULT.TXT', 0
memory_name     db 'MEMORY.BIN', 0
keylog_name     db 'KEYLOG.BIN', 0
last_note       db 0
playing         db 1
run_drive       db 0FFh
result_handle   dw 0
caller_segment  dw 0
same_text       db 'same', 0Dh, 0Ah
changed_text    db 'changed', 0Dh, 0Ah
clock_text      db 'clock '
clock_reads     dw 0
free_text       db 'free '
free_paragraphs dw 0
old1a           dd 0
tail_length     db 0
tail_text       db 0Dh
                times 127 db 0
empty_fcb       times 16 db 0
param_block:
                dw 0                      ; the environment: a copy of ours
param_tail      dw tail_length, 0
param_fcb1      dw empty_fcb, 0
param_fcb2      dw empty_fcb, 0
key_at          dw keys
keys_limit      dw keys
old16           dd 0
old21           dd 0
screens_handle  dw 0
saved_sp        dw 0
saved_ss        dw 0
critical_code   dw 0
critical_armed  db 0
critical_no_fail db 0
partial_bytes   dw 0
partial_armed   db 0
exec_failed     db 0
cursor          db 0, 0
vectors_before  times 6 dw 0
vectors_after   times 6 dw 0
result          times 32 db 0
program         times 128 db 0
keys            times 8192 db 0
keys_end:
                times 512 db 0
stack_top:
end_of_program:
