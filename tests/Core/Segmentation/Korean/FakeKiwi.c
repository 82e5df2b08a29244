/* A stand-in for the Kiwi library, built as libkiwi.so for the tests of the binding. It exports
 * the eleven functions the binding calls, records every call it receives (with the option record's
 * bytes and the text up to and including its terminating zero) in the file named by FAKE_KIWI_LOG,
 * and answers from a script in the model folder.
 *
 * kiwi_init needs "cong.mdl" in the model folder and reads the optional "fake-kiwi.txt" there, one
 * tab-separated instruction a line ("~" stands for a null pointer):
 *   morpheme <form> <tag> <position> <length>   a morpheme of every analysis, in order
 *   count <n>                                    the morpheme count to report instead
 *   init-fail <error>                            kiwi_init fails with this error text
 *   fail-on <text> <error>                       analysing exactly <text> fails with this error
 *
 * Plain C on purpose: no C++ runtime state keeps the library resident after dlclose, so the tests
 * see it unloaded. Built with FAKE_KIWI_WITHOUT_RES_TAG it lacks kiwi_res_tag. */

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct {
    _Alignas(8) unsigned char bytes[48];
} kiwi_analyze_option;

enum { kMaxMorphemes = 64, kMaxFailures = 8, kMaxText = 256, kMaxError = 256 };

typedef struct {
    uint16_t* form; /* null pointer when the script says ~ */
    char* tag;
    int position, length;
} Morpheme;

typedef struct {
    uint16_t text[kMaxText];
    char error[kMaxError];
    int errorIsNull;
} Failure;

static int g_analyzer, g_result; /* their addresses are the handles */
static Morpheme g_morphemes[kMaxMorphemes];
static int g_morphemeCount, g_count, g_hasCount;
static Failure g_failures[kMaxFailures];
static int g_failureCount;
static char g_error[kMaxError];
static int g_errorIsNull = 1;

static void Log(const char* format, ...) {
    const char* path = getenv("FAKE_KIWI_LOG");
    if (!path) return;
    FILE* file = fopen(path, "a");
    if (!file) return;
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fputc('\n', file);
    fclose(file);
}

__attribute__((constructor)) static void Loaded(void) { Log("loaded"); }
__attribute__((destructor)) static void Unloaded(void) { Log("unloaded"); }

static void SetError(const char* text) {
    g_errorIsNull = strcmp(text, "~") == 0;
    snprintf(g_error, sizeof g_error, "%s", text);
}

/* UTF-8 to zero-terminated UTF-16 in `out` (room for `capacity` units). */
static void ToUtf16(const char* in, uint16_t* out, size_t capacity) {
    const unsigned char* s = (const unsigned char*)in;
    size_t n = 0;
    while (*s && n + 2 < capacity) {
        const int more = *s < 0x80 ? 0 : *s < 0xE0 ? 1 : *s < 0xF0 ? 2 : 3;
        uint32_t c = more == 0 ? *s : *s & (0x3F >> more);
        ++s;
        for (int i = 0; i < more && *s; ++i) c = (c << 6) | (*s++ & 0x3F);
        if (c >= 0x10000) {
            out[n++] = (uint16_t)(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = (uint16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = (uint16_t)c;
        }
    }
    out[n] = 0;
}

static char* Field(char** cursor) {
    char* field = *cursor;
    if (!field) return "";
    char* tab = strchr(field, '\t');
    if (tab) *tab = 0;
    *cursor = tab ? tab + 1 : NULL;
    return field;
}

static void AddMorpheme(char* rest) {
    if (g_morphemeCount == kMaxMorphemes) return;
    Morpheme* m = &g_morphemes[g_morphemeCount++];
    const char* form = Field(&rest);
    const char* tag = Field(&rest);
    if (strcmp(form, "~") != 0) {
        m->form = calloc(kMaxText, sizeof(uint16_t));
        ToUtf16(form, m->form, kMaxText);
    }
    if (strcmp(tag, "~") != 0) m->tag = strdup(tag);
    m->position = atoi(Field(&rest));
    m->length = atoi(Field(&rest));
}

/* Reads the script; returns 0 when kiwi_init must fail. */
static int ReadScript(const char* modelPath) {
    char path[4096];
    snprintf(path, sizeof path, "%s/cong.mdl", modelPath);
    FILE* model = fopen(path, "r");
    if (!model) {
        SetError("cannot find cong.mdl");
        return 0;
    }
    fclose(model);
    snprintf(path, sizeof path, "%s/fake-kiwi.txt", modelPath);
    FILE* script = fopen(path, "r");
    if (!script) return 1;
    int ok = 1;
    char line[1024];
    while (fgets(line, sizeof line, script)) {
        line[strcspn(line, "\r\n")] = 0;
        char* rest = line;
        const char* command = Field(&rest);
        if (strcmp(command, "morpheme") == 0) {
            AddMorpheme(rest);
        } else if (strcmp(command, "count") == 0) {
            g_hasCount = 1;
            g_count = atoi(Field(&rest));
        } else if (strcmp(command, "init-fail") == 0) {
            SetError(Field(&rest));
            ok = 0;
        } else if (strcmp(command, "fail-on") == 0 && g_failureCount < kMaxFailures) {
            Failure* f = &g_failures[g_failureCount++];
            ToUtf16(Field(&rest), f->text, kMaxText);
            const char* error = Field(&rest);
            f->errorIsNull = strcmp(error, "~") == 0;
            snprintf(f->error, sizeof f->error, "%s", error);
        }
    }
    fclose(script);
    return ok;
}

static const char* Check(const void* handle, const void* expected) { return handle == expected ? "ok" : "bad"; }

EXPORT const char* kiwi_version(void) {
    Log("version");
    return "0.0.0-fake";
}

EXPORT const char* kiwi_error(void) { return g_errorIsNull ? NULL : g_error; }

EXPORT void* kiwi_init(const char* modelPath, int numThreads, int options, int dialects) {
    Log("init %s %d %d %d", modelPath, numThreads, options, dialects);
    return ReadScript(modelPath) ? &g_analyzer : NULL;
}

EXPORT int kiwi_close(void* handle) {
    Log("close %s", Check(handle, &g_analyzer));
    return 0;
}

static int SameText(const uint16_t* a, const uint16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

EXPORT void* kiwi_analyze_w(void* handle, const uint16_t* text, int topN, kiwi_analyze_option option, const void* pretokenized) {
    char optionHex[2 * sizeof option.bytes + 1];
    for (size_t i = 0; i < sizeof option.bytes; ++i) snprintf(optionHex + 2 * i, 3, "%02x", option.bytes[i]);
    char textHex[4 * kMaxText + 8] = "";
    size_t n = 0;
    do {
        snprintf(textHex + 4 * n, 5, "%04x", text[n]);
    } while (text[n++] != 0 && n < kMaxText);
    Log("analyze %s %d %s %s %s", Check(handle, &g_analyzer), topN, optionHex, pretokenized ? "pretokenized" : "null", textHex);
    for (int i = 0; i < g_failureCount; ++i) {
        if (SameText(text, g_failures[i].text)) {
            g_errorIsNull = g_failures[i].errorIsNull;
            snprintf(g_error, sizeof g_error, "%s", g_failures[i].error);
            return NULL;
        }
    }
    return &g_result;
}

EXPORT int kiwi_res_word_num(void* result, int index) {
    Log("word_num %s %d", Check(result, &g_result), index);
    return g_hasCount ? g_count : g_morphemeCount;
}

static const Morpheme* At(int number) { return number >= 0 && number < g_morphemeCount ? &g_morphemes[number] : NULL; }

EXPORT const uint16_t* kiwi_res_form_w(void* result, int index, int number) {
    Log("form %s %d %d", Check(result, &g_result), index, number);
    return At(number) ? At(number)->form : NULL;
}

#ifndef FAKE_KIWI_WITHOUT_RES_TAG
EXPORT const char* kiwi_res_tag(void* result, int index, int number) {
    Log("tag %s %d %d", Check(result, &g_result), index, number);
    return At(number) ? At(number)->tag : NULL;
}
#endif

EXPORT int kiwi_res_position(void* result, int index, int number) {
    Log("position %s %d %d", Check(result, &g_result), index, number);
    return At(number) ? At(number)->position : -1;
}

EXPORT int kiwi_res_length(void* result, int index, int number) {
    Log("length %s %d %d", Check(result, &g_result), index, number);
    return At(number) ? At(number)->length : -1;
}

EXPORT int kiwi_res_close(void* result) {
    Log("res_close %s", Check(result, &g_result));
    return 0;
}
