"""Trains a small CRNN with CTC on rendered lines; resumes from the last checkpoint in --state.

The network reads [B, 3, 48, W] (RGB in [-1, 1], right-padded with 0) and gives [B, W/4, C] class
probabilities: class 0 is the CTC blank, 1..C-2 the key file's lines, C-1 the space.
Training runs for --minutes of wall time in total (over every sitting), with the learning rate
falling over the last quarter; checkpoints every few minutes and at the end.
"""

import argparse
import json
import math
import os
import random
import sys
import time

import numpy as np
import torch
import torch.nn as nn

sys.path.insert(0, os.path.dirname(__file__))
import charset  # noqa: E402
import render  # noqa: E402

MAX_WIDTH = 960
# Dilations of the context blocks along the line, per script. The Latin model grew its two dilated blocks
# (about eight characters either side instead of two or three) at its 436th minute: telling "S" from "s"
# or "," from "." needs the letters around it.
DILATIONS = {"latin": (1, 1, 2, 4), "japanese": (1, 1)}


def conv(cin, cout, k=3, p=1, s=1):
    return [nn.Conv2d(cin, cout, k, stride=s, padding=p, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True)]


class Context(nn.Module):
    """A residual 1-D convolution along the line: context of a few characters either side (more when dilated)."""

    def __init__(self, width, dilation=1):
        super().__init__()
        self.body = nn.Sequential(nn.Conv1d(width, width, 5, padding=2 * dilation, dilation=dilation, bias=False),
                                  nn.BatchNorm1d(width), nn.ReLU(inplace=True))

    def forward(self, x):
        return x + self.body(x)


class Crnn(nn.Module):
    # Convolutions only: an LSTM costs ten times as much on a CPU without MKL for little gain here.
    def __init__(self, classes, width=192, dilations=(1, 1)):
        super().__init__()
        self.features = nn.Sequential(
            *conv(3, 32, s=2),                                           # 24 x W/2
            *conv(32, 64), nn.MaxPool2d(2, 2),                           # 12 x W/4
            *conv(64, 96), *conv(96, 96), nn.MaxPool2d((2, 1), (2, 1)),  # 6 x W/4
            *conv(96, 128), nn.MaxPool2d((2, 1), (2, 1)),                # 3 x W/4
            *conv(128, width, k=(3, 1), p=0),                            # 1 x W/4
        )
        self.context = nn.Sequential(*[Context(width, d) for d in dilations])
        self.head = nn.Linear(width, classes)

    def logits(self, x):
        f = self.context(self.features(x).squeeze(2)).permute(0, 2, 1)  # [B, T, width]
        return self.head(f)

    def forward(self, x):
        return torch.softmax(self.logits(x), dim=2)


class Lines(torch.utils.data.IterableDataset):
    def __init__(self, script, fonts, corpus, keys, seed, batch):
        self.script, self.fonts, self.corpus, self.keys, self.seed, self.batch = script, fonts, corpus, keys, seed, batch

    def __iter__(self):
        torch.set_num_threads(1)
        info = torch.utils.data.get_worker_info()
        seed = self.seed * 1000 + (info.id if info else 0)
        texts = [line.rstrip("\n").split("\t")[2] for line in open(self.corpus, encoding="utf-8")]
        # One line in ten in capitals (one in twenty before the eighth sitting of the Latin model): with
        # too few, an "O" or "S" among capitals was read as its small letter.
        renderer = render.Renderer(self.fonts, texts, self.keys, seed, script=self.script, upper=0.1,
                                   by_family=True)
        index = {c: i + 1 for i, c in enumerate(self.keys)}
        index[" "] = len(self.keys) + 1
        while True:
            # Four batches at a time, grouped by width so that little of each batch is padding.
            items = []
            while len(items) < 4 * self.batch:
                crop, text = renderer.sample()
                x = render.to_input(crop)
                if x.shape[2] > MAX_WIDTH:
                    continue
                items.append((x, [index[c] for c in text]))
            items.sort(key=lambda item: item[0].shape[2])
            batches = [items[i:i + self.batch] for i in range(0, len(items), self.batch)]
            random.Random(seed + len(items[0][1])).shuffle(batches)
            for b in batches:
                yield collate(b)


def collate(items):
    width = max(32, max(x.shape[2] for x, _ in items))
    width = (width + 3) // 4 * 4
    xs = np.zeros((len(items), 3, render.HEIGHT, width), np.float32)
    for i, (x, _) in enumerate(items):
        xs[i, :, :, :x.shape[2]] = x
    targets = torch.tensor([t for _, ts in items for t in ts], dtype=torch.long)
    lengths = torch.tensor([len(ts) for _, ts in items], dtype=torch.long)
    return torch.from_numpy(xs), targets, lengths


def greedy(probs, keys):
    out = []
    for row in probs.argmax(2).tolist():
        text, last = [], 0
        for k in row:
            if k != 0 and k != last:
                text.append(" " if k == len(keys) + 1 else keys[k - 1])
            last = k
        out.append("".join(text))
    return out


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def grow(model, optimizer, ckpt, dilations):
    """Resumes a checkpoint that has fewer context blocks than `dilations`: the new blocks start close to
    the identity (their last scale near 0) so the model reads as before, and the old weights keep their
    optimizer state."""
    old_dilations = tuple(ckpt.get("dilations", (1, 1)))
    if dilations[:len(old_dilations)] != old_dilations:
        raise SystemExit(f"cannot grow context blocks {old_dilations} into {dilations}")
    missing = model.load_state_dict(ckpt["model"], strict=False).missing_keys
    for block in model.context[len(old_dilations):]:
        nn.init.constant_(block.body[1].weight, 0.01)
        nn.init.zeros_(block.body[1].bias)
    old = Crnn(ckpt["classes"], dilations=old_dilations)
    params = dict(model.named_parameters())
    saved = ckpt["optimizer"]["state"]
    for i, (name, _) in enumerate(old.named_parameters()):
        if i in saved:
            optimizer.state[params[name]] = {k: v.clone() for k, v in saved[i].items()}
    print(f"grew the context blocks from {old_dilations} to {dilations} ({len(missing)} new tensors)", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", default="latin")
    parser.add_argument("--state", required=True)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--threads", type=int, default=3)
    parser.add_argument("--batch", type=int, default=32)
    parser.add_argument("--seed", type=int, default=59)
    parser.add_argument("--checkpoint-minutes", type=float, default=4)
    args = parser.parse_args()
    torch.set_num_threads(min(args.threads, 4))
    random.seed(args.seed)
    np.random.seed(args.seed)
    torch.manual_seed(args.seed)

    keys = charset.read_keys(os.path.join(args.state, "keys.txt"))
    dilations = DILATIONS.get(args.script, (1, 1))
    model = Crnn(len(keys) + 2, dilations=dilations)
    optimizer = torch.optim.AdamW(model.parameters(), lr=1e-3, weight_decay=1e-4)
    ckpt_path = os.path.join(args.state, "checkpoint.pt")
    step, elapsed, sitting = 0, 0.0, 0
    if os.path.exists(ckpt_path):
        ckpt = torch.load(ckpt_path)
        if tuple(ckpt.get("dilations", (1, 1))) == dilations:
            model.load_state_dict(ckpt["model"])
            optimizer.load_state_dict(ckpt["optimizer"])
        else:
            grow(model, optimizer, ckpt, dilations)
        step, elapsed, sitting = ckpt["step"], ckpt["elapsed"], ckpt["sitting"] + 1
        print(f"resuming at step {step} after {elapsed / 60:.1f} min", flush=True)
    budget = args.minutes * 60
    fonts = render.fonts(args.script, held_out=False)
    data = Lines(args.script, fonts, os.path.join(args.state, "corpus", "train.tsv"), keys, args.seed + sitting, args.batch)
    loader = torch.utils.data.DataLoader(data, batch_size=None, num_workers=1, prefetch_factor=4,
                                         persistent_workers=True)
    ctc = nn.CTCLoss(blank=0, zero_infinity=True)

    def save():
        tmp = ckpt_path + ".tmp"
        torch.save({"model": model.state_dict(), "optimizer": optimizer.state_dict(), "step": step,
                    "elapsed": elapsed, "sitting": sitting, "classes": len(keys) + 2, "dilations": dilations}, tmp)
        os.replace(tmp, ckpt_path)

    model.train()
    started = time.time() - elapsed
    last_save = time.time()
    running = None
    for xs, targets, lengths in loader:
        elapsed = time.time() - started
        if elapsed >= budget:
            break
        progress = elapsed / budget
        lr = 1e-3 if progress < 0.75 else 1e-3 * max(0.02, 0.5 * (1 + math.cos(math.pi * (progress - 0.75) / 0.25)))
        for g in optimizer.param_groups:
            g["lr"] = lr
        logp = torch.log_softmax(model.logits(xs), dim=2).permute(1, 0, 2)  # [T, B, C]
        steps = torch.full((xs.shape[0],), logp.shape[0], dtype=torch.long)
        loss = ctc(logp, targets, steps, lengths)
        optimizer.zero_grad()
        loss.backward()
        nn.utils.clip_grad_norm_(model.parameters(), 5.0)
        optimizer.step()
        step += 1
        running = loss.item() if running is None else 0.98 * running + 0.02 * loss.item()
        if step % 50 == 0:
            print(f"step {step} {elapsed / 60:.1f} min loss {running:.3f} lr {lr:.2e}", flush=True)
        if time.time() - last_save > args.checkpoint_minutes * 60:
            save()
            last_save = time.time()
    elapsed = min(time.time() - started, budget)
    save()
    with open(os.path.join(args.state, "training.json"), "w") as f:
        json.dump({"steps": step, "minutes": round(elapsed / 60, 1), "batch": args.batch, "threads": args.threads,
                   "seed": args.seed, "sittings": sitting + 1}, f, indent=1)
    print(f"done: {step} steps in {elapsed / 60:.1f} min", flush=True)


if __name__ == "__main__":
    main()
