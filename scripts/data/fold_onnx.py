"""Rewrites a PaddleOCR model exported by paddle2onnx into the same function in fewer, larger steps.

paddle2onnx spells out what ONNX Runtime cannot fuse on its own: every hard swish as four
element-wise passes (x * clip(x + 3, 0, 6) / 6), and every learnable affine of PP-LCNet as a Mul
and an Add by scalars around each convolution. On a 48 x 482 line those passes took more than a
third of recognition. This script:

1. folds Mul/Add by constants that follow a convolution into its weights and bias;
2. writes each hard swish as HardSigmoid(x; 1/6, 0.5) * x (same opset, two passes instead of four);
3. folds Mul/Add by scalars in front of a 1 x 1 convolution without padding into it;
4. turns Mul(s) -> Add(c) -> Conv into Add(c / s) -> Conv(s W), which keeps the zero padding exact.

Every step is exact algebra; only float rounding differs (about 1e-5 on the class probabilities).

    python3 fold_onnx.py IN.onnx OUT.onnx
"""

import collections
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper


def fold(model):
    graph = model.graph
    consts = {}
    for node in graph.node:
        if node.op_type == "Constant" and node.attribute and node.attribute[0].name == "value":
            consts[node.output[0]] = numpy_helper.to_array(node.attribute[0].t)
    for init in graph.initializer:
        consts[init.name] = numpy_helper.to_array(init)
    nodes = [n for n in graph.node if not (n.op_type == "Constant" and n.output[0] in consts)]
    graph_outputs = {o.name for o in graph.output}
    stats = collections.Counter()
    serial = [0]

    def new_const(base, array):
        serial[0] += 1
        name = f"{base}.folded{serial[0]}"
        consts[name] = np.asarray(array, np.float32)
        return name

    def only_user(name):
        if name in graph_outputs:
            return None
        users = [n for n in nodes if name in n.input]
        return users[0] if len(users) == 1 else None

    def const_and_other(node):
        known = [x for x in node.input if x in consts]
        other = [x for x in node.input if x not in consts]
        return (known[0], other[0]) if len(known) == 1 and len(other) == 1 else (None, None)

    def scalar(name):
        if name is None or name not in consts or consts[name].size != 1:
            return None
        return float(consts[name].reshape(-1)[0])

    def per_channel(array, channels):
        a = np.asarray(array, np.float32)
        if a.size == 1:
            return np.full(channels, float(a.reshape(-1)[0]), np.float32)
        if a.size == channels and a.shape in [(channels,), (channels, 1, 1), (1, channels, 1, 1)]:
            return a.reshape(channels)
        return None

    def attribute(node, key, default=None):
        for a in node.attribute:
            if a.name == key:
                return helper.get_attribute_value(a)
        return default

    def weights(conv):
        if len(conv.input) < 2 or conv.input[1] not in consts:
            return None, None
        w = consts[conv.input[1]].astype(np.float32)
        b = consts[conv.input[2]].astype(np.float32) if len(conv.input) > 2 else np.zeros(w.shape[0], np.float32)
        return w, b

    def set_conv(conv, x, w, b):
        conv.ClearField("input")
        conv.input.extend([x, new_const(conv.name + ".w", w), new_const(conv.name + ".b", b)])

    def repeat(step):
        while any(step(n) for n in list(nodes)):
            pass

    # 1. Conv -> Mul/Add by a per-channel constant.
    def after_conv(conv):
        if conv.op_type != "Conv":
            return False
        nxt = only_user(conv.output[0])
        if nxt is None or nxt.op_type not in ("Mul", "Add"):
            return False
        c, other = const_and_other(nxt)
        w, b = weights(conv)
        if c is None or other != conv.output[0] or w is None:
            return False
        v = per_channel(consts[c], w.shape[0])
        if v is None:
            return False
        if nxt.op_type == "Mul":
            w, b = w * v.reshape(-1, 1, 1, 1), b * v
        else:
            b = b + v
        set_conv(conv, conv.input[0], w, b)
        conv.output[0] = nxt.output[0]
        nodes.remove(nxt)
        stats["affine after a convolution"] += 1
        return True

    repeat(after_conv)

    # 2. Hard swish.
    def clip_bounds(node):
        if len(node.input) >= 3:
            return scalar(node.input[1]), scalar(node.input[2])
        return attribute(node, "min"), attribute(node, "max")

    for add in list(nodes):
        if add.op_type != "Add":
            continue
        c, x = const_and_other(add)
        if scalar(c) != 3.0:
            continue
        clip = only_user(add.output[0])
        if clip is None or clip.op_type != "Clip" or clip_bounds(clip) != (0.0, 6.0):
            continue
        mul = only_user(clip.output[0])
        if mul is None or mul.op_type != "Mul" or sorted(mul.input) != sorted([x, clip.output[0]]):
            continue
        div = only_user(mul.output[0])
        if div is None or div.op_type != "Div" or div.input[0] != mul.output[0] or scalar(div.input[1]) != 6.0:
            continue
        gate = div.output[0] + ".gate"
        at = nodes.index(div)
        nodes[at:at + 1] = [
            helper.make_node("HardSigmoid", [x], [gate], name=gate, alpha=1 / 6, beta=0.5),
            helper.make_node("Mul", [x, gate], [div.output[0]], name=div.output[0] + ".hardswish"),
        ]
        for n in (add, clip, mul):
            nodes.remove(n)
        stats["hard swish"] += 1

    # 3. Mul/Add by a scalar in front of a 1 x 1 convolution without padding.
    def before_pointwise(node):
        if node.op_type not in ("Mul", "Add"):
            return False
        c, x = const_and_other(node)
        s = scalar(c)
        conv = only_user(node.output[0])
        if s is None or conv is None or conv.op_type != "Conv" or conv.input[0] != node.output[0]:
            return False
        w, b = weights(conv)
        if w is None or w.shape[2:] != (1, 1) or attribute(conv, "group", 1) != 1 or any(attribute(conv, "pads", [])):
            return False
        if node.op_type == "Mul":
            w = w * s
        else:
            b = b + s * w.sum(axis=(1, 2, 3))
        set_conv(conv, x, w, b)
        nodes.remove(node)
        stats["scalar before a pointwise convolution"] += 1
        return True

    repeat(before_pointwise)

    # 4. Mul(s) -> Add(c) -> Conv  =>  Add(c / s) -> Conv(s W).
    def scale_into_conv(mul):
        if mul.op_type != "Mul":
            return False
        c, x = const_and_other(mul)
        s = scalar(c)
        if not s:
            return False
        add = only_user(mul.output[0])
        if add is None or add.op_type != "Add":
            return False
        c2, y = const_and_other(add)
        if scalar(c2) is None or y != mul.output[0]:
            return False
        conv = only_user(add.output[0])
        if conv is None or conv.op_type != "Conv" or conv.input[0] != add.output[0]:
            return False
        w, b = weights(conv)
        if w is None:
            return False
        set_conv(conv, add.output[0], w * s, b)
        add.ClearField("input")
        add.input.extend([x, new_const(add.name + ".c", np.array([scalar(c2) / s], np.float32))])
        nodes.remove(mul)
        stats["scale moved into the next convolution"] += 1
        return True

    repeat(scale_into_conv)

    used = {i for n in nodes for i in n.input}
    graph.ClearField("node")
    graph.node.extend(nodes)
    graph.ClearField("initializer")
    graph.initializer.extend(numpy_helper.from_array(consts[k], k) for k in sorted(consts) if k in used)
    return stats


def main():
    source, target = sys.argv[1], sys.argv[2]
    model = onnx.load(source)
    stats = fold(model)
    onnx.checker.check_model(model)
    onnx.save(model, target)
    print(f"{target}: " + ", ".join(f"{v} {k}" for k, v in sorted(stats.items())))


if __name__ == "__main__":
    main()
