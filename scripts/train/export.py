"""Exports the last checkpoint to ONNX with its key file and a record of how it was made.

Writes <out>/<script>_rec.onnx (input "x" [B, 3, 48, W] float, output "probs" [B, W/4, C] class
probabilities; batch and width are dynamic), <out>/<script>_keys.txt and <out>/training-record.json
(data, fonts, versions, seeds, training time).
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys

import numpy as np
import onnx
import PIL
import torch

sys.path.insert(0, os.path.dirname(__file__))
import charset  # noqa: E402
import render  # noqa: E402
import train  # noqa: E402

OPSET = 13  # ONNX Runtime has run opset 13 since 1.6; the program ships 1.29.


def package_versions(packages):
    run = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\n", *packages], capture_output=True,
                         text=True)
    return dict(line.split(" ", 1) for line in run.stdout.splitlines() if " " in line)


def font_packages(paths):
    run = subprocess.run(["dpkg", "-S", *paths], capture_output=True, text=True)
    return sorted({line.split(":")[0] for line in run.stdout.splitlines()})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", default="latin")
    parser.add_argument("--state", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    keys = charset.read_keys(os.path.join(args.state, "keys.txt"))
    ckpt = torch.load(os.path.join(args.state, "checkpoint.pt"))
    model = train.Crnn(ckpt["classes"], dilations=tuple(ckpt.get("dilations", (1, 1))))
    model.load_state_dict(ckpt["model"])
    model.eval()
    assert ckpt["classes"] == len(keys) + 2, "the key file does not match the checkpoint"

    os.makedirs(args.out, exist_ok=True)
    onnx_path = os.path.join(args.out, f"{args.script}_rec.onnx")
    dummy = torch.zeros(1, 3, render.HEIGHT, 320)
    torch.onnx.export(model, dummy, onnx_path, input_names=["x"], output_names=["probs"], opset_version=OPSET,
                      dynamic_axes={"x": {0: "batch", 3: "width"}, "probs": {0: "batch", 1: "steps"}},
                      do_constant_folding=True)
    onnx.checker.check_model(onnx.load(onnx_path))
    shutil.copyfile(os.path.join(args.state, "keys.txt"), os.path.join(args.out, f"{args.script}_keys.txt"))

    training = {}
    record_path = os.path.join(args.state, "training.json")
    if os.path.exists(record_path):
        training = json.load(open(record_path))
    training.setdefault("steps", ckpt["step"])
    training.setdefault("minutes", round(ckpt["elapsed"] / 60, 1))
    corpus = os.path.join(args.state, "corpus")
    summary = open(os.path.join(corpus, "summary.txt")).read().splitlines() if os.path.exists(
        os.path.join(corpus, "summary.txt")) else []
    # The faces the renderer really uses (those with all of basic Latin).
    def used(held_out):
        fonts = render.fonts(args.script, held_out)
        return [p for p, _ in render.Renderer(fonts, ["x"], keys, 0, script=args.script).fonts]

    train_fonts, held_fonts = used(False), used(True)
    record = {
        "model": os.path.basename(onnx_path),
        "sha256": hashlib.sha256(open(onnx_path, "rb").read()).hexdigest(),
        "bytes": os.path.getsize(onnx_path),
        "parameters": sum(p.numel() for p in model.parameters()),
        "classes": ckpt["classes"],
        "opset": OPSET,
        "training": training,
        "corpus": summary,
        "held_out_package_percent": __import__("corpus").HELD_OUT_PERCENT,
        "training_fonts": [os.path.basename(p) for p in train_fonts],
        "held_out_fonts": [os.path.basename(p) for p in held_fonts],
        "font_packages": package_versions(font_packages(train_fonts + held_fonts)),
        "versions": {"torch": torch.__version__, "onnx": onnx.__version__, "numpy": np.__version__,
                     "pillow": PIL.__version__, "python": sys.version.split()[0]},
    }
    with open(os.path.join(args.out, "training-record.json"), "w", encoding="utf-8") as f:
        json.dump(record, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(f"{onnx_path}: {record['bytes']} bytes, {record['parameters']} parameters, {ckpt['step']} steps")


if __name__ == "__main__":
    main()
