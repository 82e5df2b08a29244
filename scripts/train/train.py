"""Trains a recognition model for one language and exports it for Glyphrake (see the `train` script
beside this file for how to run it).

Reproducible: one seed fixes the weights' start, the order of the data and every rendered line
(sample i is always the same image). Resumable: the model, the optimiser and the step are written
to OUT/checkpoint.pt (through a temporary file and a rename) every --checkpoint-every steps and at
the end; a later run with the same OUT goes on from there. Held out from training: whole fonts
(marked in languages.py) and every tenth corpus line (by a hash of the line); the error rate printed
at each checkpoint is measured on them."""

import argparse
import hashlib
import json
import os
import platform
import random
import subprocess
import sys
import time

import numpy as np
import torch
from torch import nn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render  # noqa: E402
from languages import LANGUAGES  # noqa: E402
from model import Crnn  # noqa: E402

DEBIAN_PACKAGES = ["python3-torch", "python3-pil", "python3-numpy", "python3-onnx", "libopenblas0-pthread", "fonts-noto-cjk",
                   "fonts-ipafont-gothic", "fonts-ipafont-mincho", "fonts-vlgothic", "manpages-ja"]
OPSET = 13


def parse():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("language", choices=sorted(LANGUAGES))
    p.add_argument("out")
    p.add_argument("--testdata", required=True, help="the setup cache's testdata folder")
    p.add_argument("--steps", type=int, default=30000, help="total training steps (a resumed run counts on)")
    p.add_argument("--batch", type=int, default=32)
    p.add_argument("--width", type=int, default=320, help="widest line in pixels")
    p.add_argument("--model-width", type=float, default=1.0, help="channel multiplier of the network")
    p.add_argument("--lr", type=float, default=1e-3)
    p.add_argument("--checkpoint-every", type=int, default=250)
    p.add_argument("--seed", type=int, default=59)
    p.add_argument("--threads", type=int, default=3)
    p.add_argument("--export-only", action="store_true")
    return p.parse_args()


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


class Data:
    """Training and held-out lines: corpus text cut into pieces of 2-24 characters of the key
    list, rendered with the training or the held-out fonts."""

    def __init__(self, language, seed, max_width):
        self.keys = language["keys"]
        self.index = {c: i + 1 for i, c in enumerate(self.keys)}  # 0 is the CTC blank
        self.index[" "] = len(self.keys) + 1
        self.seed = seed
        self.max_width = max_width
        self.fonts = render.Fonts(language["fonts"])
        self.train_fonts = [s for s in self.fonts.specs if not s["held_out"]]
        self.held_fonts = [s for s in self.fonts.specs if s["held_out"]]
        self.train_lines, self.held_lines = [], []
        with open(language["corpus"], encoding="utf-8") as f:
            for line in f:
                text = "".join(c for c in line.strip() if c in self.index)
                if len(text) < 2:
                    continue
                held = int(hashlib.sha1(text.encode()).hexdigest(), 16) % 10 == 0
                (self.held_lines if held else self.train_lines).append(text)

    def sample(self, index, held=False):
        rng = render.sample_rng(self.seed + (7919 if held else 0), index)
        lines = self.held_lines if held else self.train_lines
        line = lines[rng.randrange(len(lines))]
        length = rng.randint(2, min(24, len(line)))
        start = rng.randrange(len(line) - length + 1)
        text = line[start:start + length].strip() or line[:2]
        spec = rng.choice(self.held_fonts if held else self.train_fonts)
        image = render.render(text, self.fonts, spec, rng)
        while image.width > self.max_width and len(text) > 1:
            text = text[:max(1, int(len(text) * self.max_width / image.width) - 1)]
            image = render.render(text, self.fonts, spec, random.Random(rng.random()))
        return image, text

    def batch(self, first, count, held=False):
        samples = [self.sample(first + k, held) for k in range(count)]
        width = max(8, max(image.width for image, _ in samples))
        width = (width + 7) // 8 * 8
        x = torch.from_numpy(render.to_input([image for image, _ in samples], width))
        targets = [torch.tensor([self.index[c] for c in text], dtype=torch.long) for _, text in samples]
        return x, targets, [text for _, text in samples]


def decode(probs, keys):
    """Greedy CTC: best class per step, repeats merged, blanks dropped."""
    texts = []
    for row in probs.argmax(dim=2).tolist():
        out, last = [], 0
        for c in row:
            if c != last and c != 0:
                out.append(" " if c == len(keys) + 1 else keys[c - 1])
            last = c
        texts.append("".join(out))
    return texts


def edit_distance(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def held_out_cer(model, data, count=96):
    model.eval()
    errors = total = 0
    with torch.no_grad():
        for first in range(0, count, 32):
            x, _, texts = data.batch(first, min(32, count - first), held=True)
            for read, truth in zip(decode(model(x), data.keys), texts):
                errors += edit_distance(read, truth)
                total += len(truth)
    model.train()
    return errors / max(1, total)


def save_atomically(state, path):
    tmp = path + ".tmp"
    torch.save(state, tmp)
    os.replace(tmp, path)


def versions():
    import PIL
    import onnx
    debian = {}
    for package in DEBIAN_PACKAGES:
        result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True, text=True)
        debian[package] = result.stdout.strip() or None
    return {"python": platform.python_version(), "torch": torch.__version__, "numpy": np.__version__,
            "pillow": PIL.__version__, "onnx": onnx.__version__, "debian": debian}


def write_manifest(args, language, data, step, cer, model):
    manifest = {
        "language": args.language,
        "seed": args.seed,
        "steps": step,
        "batch": args.batch,
        "max_width": args.width,
        "model_width": args.model_width,
        "parameters": sum(p.numel() for p in model.parameters()),
        "classes": len(language["keys"]) + 2,
        "opset": OPSET,
        "input": "N x 3 x 48 x W, RGB scaled to [-1, 1], lines left-aligned, padding 0",
        "output": "N x W/8 x classes softmax; class 0 blank, 1..K keys.txt lines, K+1 space",
        "keys_sha256": sha256(os.path.join(args.out, "keys.txt")),
        "corpus": {"path": language["corpus"], "sha256": sha256(language["corpus"]),
                   "training_lines": len(data.train_lines), "held_out_lines": len(data.held_lines),
                   "held_out_rule": "sha1(line) % 10 == 0"},
        "fonts": [{"file": s["file"], "face": s["face"], "index": s["index"], "held_out": s["held_out"],
                   "sha256": sha256(s["file"])} for s in data.fonts.specs],
        "held_out_cer": cer,
        "versions": versions(),
        "written": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
    }
    with open(os.path.join(args.out, "manifest.json.tmp"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=2)
    os.replace(os.path.join(args.out, "manifest.json.tmp"), os.path.join(args.out, "manifest.json"))


def export(model, path):
    import onnx
    import warnings
    model.eval()
    tmp = path + ".tmp"
    with warnings.catch_warnings():
        # The exporter's notes on LSTM batch sizes and constant shapes: the batch and width axes
        # stay dynamic, which Glyphrake's batches need (checked with tools/glyphrake-ocr).
        warnings.simplefilter("ignore", UserWarning)
        torch.onnx.export(model, torch.zeros(1, 3, render.HEIGHT, 320), tmp, input_names=["x"], output_names=["probs"],
                          dynamic_axes={"x": {0: "n", 3: "w"}, "probs": {0: "n", 1: "t"}}, opset_version=OPSET)
    onnx.checker.check_model(onnx.load(tmp))
    os.replace(tmp, path)


def main():
    args = parse()
    torch.set_num_threads(args.threads)
    random.seed(args.seed)
    np.random.seed(args.seed)
    torch.manual_seed(args.seed)
    os.makedirs(os.path.join(args.out, "samples"), exist_ok=True)

    language = LANGUAGES[args.language](args.testdata)
    with open(os.path.join(args.out, "keys.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(language["keys"]) + "\n")
    data = Data(language, args.seed, args.width)
    model = Crnn(len(language["keys"]) + 2, args.model_width)
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    checkpoint = os.path.join(args.out, "checkpoint.pt")
    config = {"language": args.language, "keys": hashlib.sha256("\n".join(language["keys"]).encode()).hexdigest(),
              "model_width": args.model_width, "seed": args.seed, "batch": args.batch, "width": args.width}
    step, cer = 0, None
    if os.path.exists(checkpoint):
        state = torch.load(checkpoint)
        # Exporting needs only the same network; going on training needs the same data stream too.
        compared = ("language", "keys", "model_width") if args.export_only else tuple(config)
        if any(state["config"].get(k) != config[k] for k in compared):
            raise SystemExit("%s was made with %s; use another OUT for %s" % (checkpoint, state["config"], config))
        if args.export_only:  # the manifest names the data the checkpoint was trained on
            args.seed, args.batch, args.width = (state["config"][k] for k in ("seed", "batch", "width"))
        model.load_state_dict(state["model"])
        optimiser.load_state_dict(state["optimiser"])
        torch.set_rng_state(state["torch_rng"])
        step, cer = state["step"], state.get("cer")
        print("resuming at step %d" % step, flush=True)
    for k in range(8):
        image, text = data.sample(k)
        image.save(os.path.join(args.out, "samples", "%d.png" % k))

    ctc = nn.CTCLoss(blank=0, zero_infinity=True)
    started = time.monotonic()
    model.train()
    while not args.export_only and step < args.steps:
        for group in optimiser.param_groups:  # a tenth of the rate for the last quarter
            group["lr"] = args.lr * (0.1 if step >= 0.75 * args.steps else 1.0)
        x, targets, _ = data.batch(step * args.batch, args.batch)
        log_probs = torch.log_softmax(model.logits(x), dim=2).permute(1, 0, 2)  # T x N x C
        lengths = torch.full((x.shape[0],), log_probs.shape[0], dtype=torch.long)
        loss = ctc(log_probs, torch.cat(targets), lengths, torch.tensor([len(t) for t in targets]))
        optimiser.zero_grad()
        loss.backward()
        nn.utils.clip_grad_norm_(model.parameters(), 5.0)
        optimiser.step()
        step += 1
        if step % 10 == 0:
            print("step %d loss %.3f (%.2f s/step)" % (step, loss.item(), (time.monotonic() - started) / 10), flush=True)
            started = time.monotonic()
        if step % args.checkpoint_every == 0 or step == args.steps:
            cer = held_out_cer(model, data)
            save_atomically({"step": step, "model": model.state_dict(), "optimiser": optimiser.state_dict(),
                             "torch_rng": torch.get_rng_state(), "config": config, "cer": cer}, checkpoint)
            print("step %d: checkpoint written, held-out character error rate %.3f" % (step, cer), flush=True)

    export(model, os.path.join(args.out, "model.onnx"))
    write_manifest(args, language, data, step, cer, model)
    print("exported %s (%d classes) after %d steps" % (os.path.join(args.out, "model.onnx"), len(language["keys"]) + 2, step))


if __name__ == "__main__":
    main()
