#!/usr/bin/env python3
"""Writes a manual page from a program's --help, so that the page never drifts from the program.

usage: manpage.py PROGRAM NAME SUMMARY VERSION DATE OUTPUT [--commands] [--section HEADING TEXT]...
                  [--see-also PAGE...]

Reads the help that Qt's command-line parser prints (a "Usage:" line, a description, then
sections such as "Options:" whose entries start with "-" and continue on deeper indented lines)
and the command list of vxgw ("Commands:" with each command on its own line and its description
indented below). With --commands every listed command's own --help goes into a COMMANDS section.
"""
import argparse
import os
import re
import subprocess
import sys


def run_help(program, args):
    # A program that started its real work instead of printing help would hang the build.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([program] + args + ["--help"], capture_output=True, text=True, timeout=30,
                            env=env)
    if result.returncode != 0 or not result.stdout.strip():
        sys.exit("manpage.py: %s %s --help failed (%d): %s" % (program, " ".join(args), result.returncode,
                                                             result.stderr.strip()))
    return result.stdout


def escape(text):
    text = text.replace("\\", "\\e")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def term(text):
    """An option or command line: literal words in bold, <placeholders> and CAPITALS in italics."""
    out = []
    for word in re.split(r"(\s+|[\[\]|,])", text):
        if not word or word.isspace() or word in "[]|,":
            out.append(word)
        elif word.startswith("<") or re.fullmatch(r"[A-Z][A-Z0-9_]*", word):
            out.append("\\fI" + escape(word) + "\\fR")
        else:
            out.append("\\fB" + escape(word).replace("-", "\\-") + "\\fR")
    return "".join(out)


def parse(text, name):
    """Splits help text into (usage, description lines, [(heading, [(term, description)])], notes)."""
    usage = ""
    description = []
    sections = []
    notes = []
    entries = None
    for line in text.splitlines():
        if line.startswith("Usage:"):
            words = line[len("Usage:"):].split()
            usage = " ".join([name] + words[1:])
            continue
        if re.fullmatch(r"[A-Z][A-Za-z ]*:", line):
            entries = []
            sections.append((line[:-1], entries))
            continue
        if not line.strip():
            continue
        indent = len(line) - len(line.lstrip())
        stripped = line.strip()
        if entries is None:
            description.append(stripped)
        elif indent == 0:
            notes.append(stripped)
        elif indent <= 4:
            parts = re.split(r"\s{2,}", stripped, maxsplit=1)
            entries.append([parts[0], parts[1] if len(parts) > 1 else ""])
        elif entries:
            entries[-1][1] = (entries[-1][1] + " " + stripped).strip()
    return usage, description, sections, notes


def write_entries(out, entries, skip=()):
    for entry_term, text in entries:
        if entry_term in skip:
            continue
        out.append(".TP")
        out.append(term(entry_term))
        out.append(escape(text))


def main():
    parser = argparse.ArgumentParser(description="Writes a manual page from a program's --help.")
    parser.add_argument("program")
    parser.add_argument("name")
    parser.add_argument("summary")
    parser.add_argument("version")
    parser.add_argument("date")
    parser.add_argument("output")
    parser.add_argument("--commands", action="store_true", help="document each command's own --help")
    parser.add_argument("--section", nargs=2, action="append", default=[], metavar=("HEADING", "TEXT"),
                        help="a section of text after the generated ones")
    parser.add_argument("--see-also", nargs="*", default=[], metavar="PAGE")
    options = parser.parse_args()
    program, name, summary, version, date, output = (options.program, options.name, options.summary,
                                                     options.version, options.date, options.output)
    with_commands = options.commands
    see_also = options.see_also

    usage, description, sections, notes = parse(run_help(program, []), name)
    out = ['.TH %s 1 "%s" "vxcangw %s" "User Commands"' % (name.upper(), date, version),
           ".SH NAME", "%s \\- %s" % (name.replace("-", "\\-"), escape(summary)),
           ".SH SYNOPSIS", term(usage), ".SH DESCRIPTION"]
    out += [escape(line) for line in description]
    for line in notes:
        out += [".PP", escape(line)]
    common = ("-v, --verbose", "-h, --help")
    for heading, entries in sections:
        if heading == "Commands" and with_commands:
            out.append(".SH COMMANDS")
            for command_line, _ in entries:
                command = command_line.split()[0]
                c_usage, c_description, c_sections, c_notes = parse(run_help(program, [command]), name)
                out += [".SS " + term(c_usage)]
                out += [escape(line) for line in c_description + c_notes]
                for c_heading, c_entries in c_sections:
                    if any(t not in common for t, _ in c_entries):
                        write_entries(out, c_entries, skip=common)
            continue
        out.append(".SH " + heading.upper())
        write_entries(out, entries)
    for heading, text in options.section:
        out += [".SH " + heading.upper(), escape(text)]
    if see_also:
        out += [".SH SEE ALSO", ",\n".join("\\fB%s\\fR(1)" % page.replace("-", "\\-") for page in see_also)]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
