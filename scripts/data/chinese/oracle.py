#!/usr/bin/python3
"""Asks jieba (accurate mode with its HMM) for the words of every COUNT-th corpus sentence, and of
a few texts that probe the edges (line breaks, characters outside the BMP, numbers, mixed scripts).
Writes one JSON object per line: {"text": ..., "words": [...]}.

usage: oracle.py CORPUS COUNT ORACLE_OUT
"""
import json
import logging
import sys

import jieba

EDGES = [
    '',
    '\uff0c\u3002',
    '\r\n',
    ' ',
    '第一行\r\n第二行\n第三行\r第四行',
    '我们\r\n\r\n  他们\t和\u3000你们',
    '汉字\U00020000之间\U0002A6A5和\U0001F600表情',
    '圆周率是3.14%左右，约3.14159。',
    '版本2.0.1和v3.5beta以及ab+cd与C++、C#、AT&T',
    'Linux内核4.19版本在2019年发布，支持x86_64和ARM64架构。',
    '用ls -la列出/usr/local/bin里的文件_名',
    '１２３全角数字和ＡＢＣ全角字母',
    '他说：“今天天气很好！”然后走了……',
    '中华人民共和国成立于一九四九年十月一日',
    '南京市长江大桥',
    '李小福是创新办主任也是云计算方面的专家',
    '我来到北京清华大学',
    '他来到了网易杭研大厦',
    '小明硕士毕业于中国科学院计算所，后在日本京都大学深造',
    '籀篆犇羴鱻龘',
    '鿖鿗𠀀',
    'ABC',
    'ABCDEF123456',
    '3.14%',
    '...---___',
]


def main(corpus_path, count, out_path):
    jieba.setLogLevel(logging.WARNING)
    corpus = [line.rstrip('\n') for line in open(corpus_path, encoding='utf-8') if line.strip()]
    count = int(count)
    step = max(1, len(corpus) // count)
    texts = corpus[::step][:count] + EDGES
    with open(out_path, 'w', encoding='utf-8', newline='\n') as out:
        for text in texts:
            out.write(json.dumps({'text': text, 'words': list(jieba.cut(text, HMM=True))}, ensure_ascii=False) + '\n')


if __name__ == '__main__':
    main(*sys.argv[1:])
