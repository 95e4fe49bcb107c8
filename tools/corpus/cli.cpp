// cli.cpp — option tables for the data tools.
#include "cli.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Walks argv from index 1 and compares each argument exactly with the table's names. The first
// help request or unknown argument stops the walk and returns at once, so options read before it
// have already written their targets.
int cli_parse(const char *program, int argc, char **argv, const CliOption *options, int count,
              const char *usage) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(usage, stderr);
            return CLI_HELP;
        }
        const CliOption *o = options;
        while (o < options + count && a != o->name) o++;
        if (o == options + count) {
            fprintf(stderr, "%s: unknown option %s\n", program, a.c_str());
            fputs(usage, stderr);
            return CLI_BAD;
        }
        // Flags take no value and go straight to the next argument; every other kind falls through
        // to read the argument after the option.
        switch (o->kind) {
        case CLI_SET: *static_cast<bool *>(o->target) = true; continue;
        case CLI_CLEAR: *static_cast<bool *>(o->target) = false; continue;
        default: break;
        }
        // option_value moves i onto the value, so the loop's i++ then skips it; an argument that
        // looks like an option, such as "--out --dry", is taken as the value all the same.
        const std::string v = option_value(program, argc, argv, i);
        switch (o->kind) {
        case CLI_STRING: *static_cast<std::string *>(o->target) = v; break;
        // atoi yields 0 for text that is not a number, with no error: "--speakers x" sets 0.
        case CLI_INT: *static_cast<int *>(o->target) = std::atoi(v.c_str()); break;
        case CLI_U64: *static_cast<uint64_t *>(o->target) = std::strtoull(v.c_str(), nullptr, 10); break;
        case CLI_FLOAT: *static_cast<float *>(o->target) = std::strtof(v.c_str(), nullptr); break;
        case CLI_DOUBLE: *static_cast<double *>(o->target) = std::atof(v.c_str()); break;
        default: break;
        }
    }
    return CLI_OK;
}

std::string option_value(const char *program, int argc, char **argv, int &i) {
    if (i + 1 >= argc) {
        fprintf(stderr, "%s: %s needs a value\n", program, argv[i]);
        exit(2);
    }
    return argv[++i];
}
