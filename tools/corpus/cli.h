// cli.h — the data tools' command lines, read from a table of options.
//
//   std::string out = "corpus"; int n = 8; bool dry = false;
//   const CliOption options[] = {{"--out", CLI_STRING, &out},
//                                {"--speakers", CLI_INT, &n},
//                                {"--dry", CLI_SET, &dry}};
//   switch (cli_parse("tarkabab-x", argc, argv, options, 3, kUsage)) { ... }
//
// Every option but a flag takes the next argument as its value; a missing
// value ends the program with status 2 and a message naming program and
// option. Numbers are read as the tools always read them: CLI_INT with
// atoi, CLI_U64 with strtoull, CLI_FLOAT with strtof, CLI_DOUBLE with atof.
#pragma once

#include <string>

enum CliKind {
    CLI_STRING,   // std::string
    CLI_INT,      // int
    CLI_U64,      // uint64_t
    CLI_FLOAT,    // float
    CLI_DOUBLE,   // double
    CLI_SET,      // bool, set to true; takes no value
    CLI_CLEAR,    // bool, set to false; takes no value
};

struct CliOption {
    const char *name;
    CliKind kind;
    void *target;
};

// Results of cli_parse.
enum {
    CLI_OK = 0,     // every argument was an option of the table
    CLI_HELP = 1,   // --help or -h: the usage went to stderr; exit with status 0
    CLI_BAD = 2,    // an unknown argument: a message and the usage went to stderr; exit 2
};

int cli_parse(const char *program, int argc, char **argv, const CliOption *options, int count,
              const char *usage);

// The value after option argv[i], advancing i. A missing value ends the
// program with status 2 and a message naming program and option.
std::string option_value(const char *program, int argc, char **argv, int &i);
