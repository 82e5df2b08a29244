#!/usr/bin/python3
"""Writes jieba's hidden Markov model (finalseg/prob_start.py, prob_trans.py, prob_emit.py) in the
line layout of the Chinese analyzer model's "hmm.txt":

    start B -0.26268660809250016
    trans BE -0.51082562376599
    emit B 一 -3.6544978750449433

Values keep Python's shortest round-trip form, so the analyzer reads back exactly jieba's doubles.

usage: hmm.py FINALSEG_FOLDER HMM_OUT
"""
import importlib.util
import sys


def table(folder, name):
    module_spec = importlib.util.spec_from_file_location(name, f'{folder}/{name}.py')
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module.P


def main(folder, out_path):
    start, trans, emit = (table(folder, n) for n in ('prob_start', 'prob_trans', 'prob_emit'))
    lines = [f'start {state} {value!r}' for state, value in start.items()]
    lines += [f'trans {a}{b} {value!r}' for a, row in trans.items() for b, value in row.items()]
    for state, row in emit.items():
        lines += [f'emit {state} {char} {value!r}' for char, value in row.items() if not char.isspace()]
    with open(out_path, 'w', encoding='utf-8', newline='\n') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main(*sys.argv[1:])
