#!/usr/bin/env python3
"""Word error rate per voice from pocketsphinx's hypotheses, beside the timing the
renderer measured. Arguments: prompts.tsv subjects.tsv all.ctl all.hyp"""
import re
import sys


def words(text):
    # Lower case, no punctuation, hyphenated words apart; "and" is dropped because
    # synthesisers differ in saying it inside numbers.
    text = re.sub(r"\(\d+\)", "", text.lower()).replace("-", " ")
    tokens = re.sub(r"[^a-z' ]", " ", text).split()
    return [t for t in tokens if t != "and"]


def edits(reference, hypothesis):
    row = list(range(len(hypothesis) + 1))
    for i, r in enumerate(reference, 1):
        previous, row[0] = row[0], i
        for j, h in enumerate(hypothesis, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (r != h))
    return row[-1]


def main(prompts_path, subjects_path, ctl_path, hyp_path):
    references = []
    with open(prompts_path) as prompts:
        for line in prompts:
            if line.startswith("#") or "\t" not in line:
                continue
            references.append(words(line.rstrip("\n").split("\t", 1)[1]))

    hypotheses = {}
    with open(hyp_path) as hyp:
        for line in hyp:
            match = re.match(r"^(.*)\((\S+)(?: [-\d]+)?\)\s*$", line)
            if match:
                hypotheses[match.group(2)] = words(match.group(1))

    errors = {}
    with open(ctl_path) as ctl:
        for utterance in ctl.read().split():
            subject, number = utterance.split("/")
            reference = references[int(number) - 1]
            hypothesis = hypotheses.get(utterance, [])
            total = errors.setdefault(subject, [0, 0])
            total[0] += edits(reference, hypothesis)
            total[1] += len(reference)

    print(f"\n{'voice':22} {'rendered by':44} {'WER':>6} {'ms/prompt':>10} {'RTF':>8}")
    with open(subjects_path) as subjects:
        for line in subjects:
            subject, synthesiser, median_ms, _, rtf = line.rstrip("\n").split("\t")
            wrong, count = errors.get(subject, [0, 0])
            wer = wrong / count if count else float("nan")
            print(f"{subject:22} {synthesiser:44} {wer:6.3f} {float(median_ms):10.1f} {float(rtf):8.4f}")


if __name__ == "__main__":
    main(*sys.argv[1:5])
