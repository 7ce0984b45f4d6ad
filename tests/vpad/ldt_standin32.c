// A 32-bit program for the virtual pad: it takes the data and status ports of 0x378, writes and
// reads the data port from its flat code and from code in a segment of its LDT whose base is
// not 0, and prints each result:
//   out(0x378:0xa5) = done, ldt-in(0x378) = 0xa5, ldt-out(0x378:0x3c) = done, in(0x378) = 0x3c

#include <asm/ldt.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/io.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

enum {
    PageSize = 4096,
    SegmentBase = 0x800,             // offset of the segment's start in the page
    Entry = 1,                       // the LDT entry
    Selector = (Entry << 3) | 4 | 3, // LDT, privilege level 3
    DataPort = 0x378,
};

static uint8_t* Page;

// Puts Operation (EC: in al,dx; EE: out dx,al) and a far return at the segment's start.
static int SetUpSegment(uint8_t Operation)
{
    Page[SegmentBase] = Operation;
    Page[SegmentBase + 1] = 0xCB; // retf
    struct user_desc Segment;
    memset(&Segment, 0, sizeof Segment);
    Segment.entry_number = Entry;
    Segment.base_addr = (unsigned)(uintptr_t)(Page + SegmentBase);
    Segment.limit = 0xFFFFF; // pages: all of the 4 GiB
    Segment.seg_32bit = 1;
    Segment.contents = MODIFY_LDT_CONTENTS_CODE;
    Segment.limit_in_pages = 1;
    Segment.useable = 1;
    return syscall(SYS_modify_ldt, 1, &Segment, sizeof Segment) == 0;
}

// Far-calls the segment's start with AL = Value and DX = Port; gives AL after it.
static uint8_t CallSegment(uint8_t Value, uint16_t Port)
{
    struct __attribute__((packed)) {
        uint32_t Offset;
        uint16_t Selector;
    } Target = {0, Selector};
    uint32_t Eax = Value;
    __asm__ volatile("lcall *%[Target]" : "+a"(Eax) : [Target] "m"(Target), "d"(Port) : "memory");
    return (uint8_t)Eax;
}

int main(void)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    if (ioperm(DataPort, 2, 1) != 0) {
        printf("port access refused\n");
        return 1;
    }
    Page = mmap(NULL, PageSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                0);
    if (Page == MAP_FAILED)
        return 1;
    outb(0xA5, DataPort);
    printf("out(0x378:0xa5) = done\n");
    if (!SetUpSegment(0xEC))
        return 1;
    printf("ldt-in(0x378) = 0x%02x\n", CallSegment(0, DataPort));
    if (!SetUpSegment(0xEE))
        return 1;
    CallSegment(0x3C, DataPort);
    printf("ldt-out(0x378:0x3c) = done\n");
    printf("in(0x378) = 0x%02x\n", inb(DataPort));
    return 0;
}
