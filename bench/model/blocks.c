/* blocks.c: a qemu-user plugin for bench/model/model. It counts the runs of
 * every translated block, and runs a gshare branch predictor over the
 * conditional branches that end blocks, to count each block's mispredicted
 * runs. At exit it writes one line per block that ran to the file given as
 * out=FILE:
 *
 *     VADDR RUNS MISSES INSTRUCTIONS HEXBYTES
 *
 * Debian 12's qemu 7.2 installs no qemu-plugin.h, so the few functions of
 * its plugin interface (version 1) used here are declared below, as that
 * header declares them. One thread only: the programs modelled have one. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
typedef struct {
    const char *target_name; /* the only member read; more follow in qemu */
} qemu_info_t;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, void (*)(qemu_plugin_id_t, struct qemu_plugin_tb *));
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb *, void (*)(unsigned int, void *),
                                          enum qemu_plugin_cb_flags, void *);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, void (*)(qemu_plugin_id_t, void *), void *);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *, size_t);
const void *qemu_plugin_insn_data(const struct qemu_plugin_insn *);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn *);
char *qemu_plugin_insn_disas(const struct qemu_plugin_insn *);

#define EXPORT __attribute__((visibility("default")))
EXPORT int qemu_plugin_version = 1;

struct block {
    struct block *next; /* all blocks translated, newest first */
    uint64_t vaddr, end, runs, misses;
    size_t insns, size;
    int conditional; /* ends in a conditional direct branch */
    unsigned char bytes[];
};

static struct block *blocks;
static struct block *previous; /* the block that ran last */
static char out[4096] = "blocks.out";

/* gshare: 2-bit counters indexed by the branch address XOR the outcomes of
 * the last HISTORY conditional branches. */
#define HISTORY 16
static unsigned char counters[1 << HISTORY];
static uint32_t history;

/* Whether an instruction, as qemu disassembles it, is a conditional direct
 * branch: Jcc, LOOPcc and JrCXZ on x86-64; B.cond, CBZ/CBNZ and TBZ/TBNZ on
 * aarch64. qemu's text is the reliable way to tell, whatever the prefixes. */
static int is_conditional(const char *text)
{
    while (*text == ' ' || *text == '\t')
        text++;
    static const char *const names[] = {"b.", "cbz", "cbnz", "tbz", "tbnz", "loop", "jrcxz", "jecxz"};
    for (size_t i = 0; i < sizeof names / sizeof *names; i++)
        if (!strncmp(text, names[i], strlen(names[i]))) return 1;
    return text[0] == 'j' && strncmp(text, "jmp", 3) != 0;
}

/* A block runs: count it, and score the prediction of the branch that ended
 * the block before it, taken when this block is not the one that follows in
 * memory. */
static void ran(unsigned int vcpu, void *data)
{
    (void)vcpu;
    struct block *b = data;
    b->runs++;
    struct block *p = previous;
    previous = b;
    if (!p || !p->conditional) return;
    int taken = b->vaddr != p->end;
    unsigned char *c = &counters[((p->end ^ p->end >> 2) ^ history) & ((1u << HISTORY) - 1)];
    if ((*c >= 2) != taken) p->misses++;
    if (taken && *c < 3) (*c)++;
    if (!taken && *c > 0) (*c)--;
    history = (history << 1 | (uint32_t)taken) & ((1u << HISTORY) - 1);
}

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    size_t n = qemu_plugin_tb_n_insns(tb), size = 0;
    for (size_t i = 0; i < n; i++)
        size += qemu_plugin_insn_size(qemu_plugin_tb_get_insn(tb, i));
    struct block *b = calloc(1, sizeof *b + size);
    if (!b) abort();
    b->vaddr = qemu_plugin_tb_vaddr(tb);
    b->end = b->vaddr + size;
    b->insns = n;
    for (size_t i = 0; i < n; i++) {
        const struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        memcpy(b->bytes + b->size, qemu_plugin_insn_data(insn), qemu_plugin_insn_size(insn));
        b->size += qemu_plugin_insn_size(insn);
    }
    if (n) {
        char *text = qemu_plugin_insn_disas(qemu_plugin_tb_get_insn(tb, n - 1));
        b->conditional = text && is_conditional(text);
        free(text);
    }
    b->next = blocks;
    blocks = b;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, ran, QEMU_PLUGIN_CB_NO_REGS, b);
}

static void finished(qemu_plugin_id_t id, void *data)
{
    (void)id;
    (void)data;
    FILE *f = fopen(out, "w");
    if (!f) {
        perror(out);
        return;
    }
    for (const struct block *b = blocks; b; b = b->next) {
        if (!b->runs) continue;
        fprintf(f, "%llx %llu %llu %zu ", (unsigned long long)b->vaddr, (unsigned long long)b->runs,
                (unsigned long long)b->misses, b->insns);
        for (size_t i = 0; i < b->size; i++)
            fprintf(f, "%02x", b->bytes[i]);
        fputc('\n', f);
    }
    fclose(f);
}

EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    (void)info;
    for (int i = 0; i < argc; i++)
        if (!strncmp(argv[i], "out=", 4)) snprintf(out, sizeof out, "%s", argv[i] + 4);
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, finished, NULL);
    return 0;
}
