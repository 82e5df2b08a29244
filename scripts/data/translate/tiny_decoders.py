#!/usr/bin/python3
"""Builds tiny decoder models in the folder layout of ONNX Runtime GenAI, for the translator's tests.

    /usr/bin/python3 tiny_decoders.py OUT_DIR

No real generation model can be had here, so these stand in for one. Each folder holds the eight
files of a model variant: genai_config.json, tokenizer.json (a 64-token BPE vocabulary), model.onnx
with its weights in model.onnx.data, and the small side files.

- successor: the next token is the last token + 1 (mod 64). Reading answers from the wrong offset
  of a left-padded batch changes what comes out.
- counter: the next token is (number of attended positions + last position id) mod 64. The count
  is the sum of the key cache, which holds 1 for every real token and 0 for padding, so a wrong
  attention mask, wrong position ids or a key/value cache not carried from step to step all change
  the output.
- contrib: one graph with the contrib operators decoder exports use (MatMulNBits, RotaryEmbedding,
  GroupQueryAttention); loading and running it proves the runtime has them.
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

VOCAB_SIZE = 64
LAYERS = 2


def vocabulary():
    tokens = ["<pad>", "<eos>", "<bos>", "<unk>", "<start_of_turn>", "<end_of_turn>", "\u2581", "\n"]
    tokens += [chr(c) for c in range(ord("a"), ord("z") + 1)]
    tokens += [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    tokens += [".", ",", "th", "the"]
    assert len(tokens) == VOCAB_SIZE
    return tokens


def tokenizer_json():
    tokens = vocabulary()
    added = [{"id": i, "content": t, "single_word": False, "lstrip": False, "rstrip": False,
              "normalized": False, "special": True} for i, t in enumerate(tokens[:6])]
    return {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": added,
        "normalizer": {"type": "Replace", "pattern": {"String": " "}, "content": "\u2581"},
        "pre_tokenizer": {"type": "Split", "pattern": {"String": " "}, "behavior": "MergedWithPrevious",
                          "invert": False},
        "post_processor": {"type": "TemplateProcessing",
                           "single": [{"SpecialToken": {"id": "<bos>", "type_id": 0}},
                                      {"Sequence": {"id": "A", "type_id": 0}}],
                           "pair": [], "special_tokens": {"<bos>": {"id": "<bos>", "ids": [2], "tokens": ["<bos>"]}}},
        "decoder": {"type": "Sequence", "decoders": [
            {"type": "Replace", "pattern": {"String": "\u2581"}, "content": " "},
            {"type": "ByteFallback"}, {"type": "Fuse"}]},
        "model": {"type": "BPE", "dropout": None, "unk_token": "<unk>", "continuing_subword_prefix": None,
                  "end_of_word_suffix": None, "fuse_unk": True, "byte_fallback": False, "ignore_merges": False,
                  "vocab": {t: i for i, t in enumerate(tokens)}, "merges": [["t", "h"], ["th", "e"]]},
    }


def genai_config(eos):
    return {"model": {
        "bos_token_id": 2, "context_length": 2048, "eos_token_id": eos, "pad_token_id": 0,
        "type": "gemma3_text", "vocab_size": VOCAB_SIZE,
        "decoder": {
            "filename": "model.onnx", "head_size": 1, "hidden_size": 1, "num_attention_heads": 1,
            "num_hidden_layers": LAYERS, "num_key_value_heads": 1,
            "session_options": {"log_id": "onnxruntime-genai", "provider_options": []},
            "inputs": {"input_ids": "input_ids", "attention_mask": "attention_mask", "position_ids": "position_ids",
                       "past_key_names": "past_key_values.%d.key", "past_value_names": "past_key_values.%d.value"},
            "outputs": {"logits": "logits", "present_key_names": "present.%d.key",
                        "present_value_names": "present.%d.value"}}},
        "search": {"do_sample": False, "max_length": 2048, "past_present_share_buffer": False}}


def const(name, values, dtype=np.int64):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(np.array(values, dtype=dtype), name))


def decoder_graph(kind):
    nodes = [
        const("one", [1]), const("two", [2]), const("zero", [0]), const("big", [2 ** 62]),
        const("vocab_f", VOCAB_SIZE, np.float32), const("axes13", [1, 3]), const("minus1", [-1]),
        helper.make_node("Cast", ["attention_mask"], ["mask_f"], to=TensorProto.FLOAT),
        helper.make_node("Shape", ["past_key_values.0.key"], ["past_shape"]),
        helper.make_node("Slice", ["past_shape", "two", "big"], ["past_len_rest"]),
        helper.make_node("Slice", ["past_len_rest", "zero", "one"], ["past_len"]),
        helper.make_node("Slice", ["mask_f", "past_len", "big", "one"], ["new_mask"]),
        helper.make_node("Unsqueeze", ["new_mask", "axes13"], ["new_key"]),
        helper.make_node("Cast", ["position_ids"], ["pos_f"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", ["pos_f", "axes13"], ["new_value"]),
    ]
    for layer in range(LAYERS):
        nodes += [
            helper.make_node("Concat", [f"past_key_values.{layer}.key", "new_key"], [f"present.{layer}.key"], axis=2),
            helper.make_node("Concat", [f"past_key_values.{layer}.value", "new_value"], [f"present.{layer}.value"], axis=2),
        ]
    # The weights live in model.onnx.data: the token ids 0..63 as floats.
    ids_range = numpy_helper.from_array(np.arange(VOCAB_SIZE, dtype=np.float32), "ids_range")
    if kind == "successor":
        nodes += [
            helper.make_node("Cast", ["input_ids"], ["ids_f"], to=TensorProto.FLOAT),
            const("one_f", 1.0, np.float32),
            helper.make_node("Add", ["ids_f", "one_f"], ["next_raw"]),
            helper.make_node("Mod", ["next_raw", "vocab_f"], ["next_id"], fmod=1),
            helper.make_node("Unsqueeze", ["next_id", "minus1"], ["next_col"]),
        ]
    else:
        nodes += [
            const("axes_all", [1, 2, 3]),
            helper.make_node("ReduceSum", ["present.1.key", "axes_all"], ["count1"], keepdims=0),
            helper.make_node("ReduceSum", ["present.0.key", "axes_all"], ["count_b"], keepdims=0),
            helper.make_node("Add", ["count_b", "count1"], ["count2"]),
            const("half", 0.5, np.float32),
            helper.make_node("Mul", ["count2", "half"], ["count"]),
            helper.make_node("Slice", ["pos_f", "minus1", "big", "one"], ["last_pos"]),
            helper.make_node("Unsqueeze", ["count", "one"], ["count_col"]),
            helper.make_node("Add", ["count_col", "last_pos"], ["next_raw"]),
            helper.make_node("Mod", ["next_raw", "vocab_f"], ["next_b1"], fmod=1),
            helper.make_node("Shape", ["input_ids"], ["ids_shape"]),
            helper.make_node("Expand", ["next_b1", "ids_shape"], ["next_id"]),
            helper.make_node("Unsqueeze", ["next_id", "minus1"], ["next_col"]),
        ]
    nodes += [helper.make_node("Equal", ["next_col", "ids_range"], ["hit"]),
              helper.make_node("Cast", ["hit"], ["logits"], to=TensorProto.FLOAT)]
    inputs = [helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", "seq"]),
              helper.make_tensor_value_info("attention_mask", TensorProto.INT64, ["batch", "total"]),
              helper.make_tensor_value_info("position_ids", TensorProto.INT64, ["batch", "seq"])]
    outputs = [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["batch", "seq", VOCAB_SIZE])]
    for layer in range(LAYERS):
        for part in ("key", "value"):
            inputs.append(helper.make_tensor_value_info(f"past_key_values.{layer}.{part}", TensorProto.FLOAT,
                                                        ["batch", 1, "past", 1]))
            outputs.append(helper.make_tensor_value_info(f"present.{layer}.{part}", TensorProto.FLOAT,
                                                         ["batch", 1, "total", 1]))
    graph = helper.make_graph(nodes, kind, inputs, outputs, [ids_range])
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)], producer_name="lexiwand-tests")


def contrib_graph():
    hidden, heads, kv_heads, head = 16, 2, 1, 8
    rng = np.random.default_rng(7)
    weights = [
        numpy_helper.from_array(rng.integers(0, 255, size=(hidden, 1, 8), dtype=np.uint8), "w_q4"),
        numpy_helper.from_array(np.full((hidden,), 0.01, dtype=np.float32), "w_scales"),
        numpy_helper.from_array(np.cos(np.outer(np.arange(64), np.ones(head // 2))).astype(np.float32), "cos_cache"),
        numpy_helper.from_array(np.sin(np.outer(np.arange(64), np.ones(head // 2))).astype(np.float32), "sin_cache"),
    ]
    nodes = [
        helper.make_node("MatMulNBits", ["x", "w_q4", "w_scales"], ["q"], domain="com.microsoft",
                         K=hidden, N=hidden, bits=4, block_size=16),
        helper.make_node("RotaryEmbedding", ["q", "position_ids", "cos_cache", "sin_cache"], ["q_rot"],
                         domain="com.microsoft", num_heads=heads),
        helper.make_node("GroupQueryAttention", ["q_rot", "k", "v", "past_key", "past_value", "seqlens_k",
                                                 "total_sequence_length"], ["y", "present_key", "present_value"],
                         domain="com.microsoft", num_heads=heads, kv_num_heads=kv_heads),
    ]
    inputs = [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["batch", "seq", hidden]),
              helper.make_tensor_value_info("position_ids", TensorProto.INT64, ["batch", "seq"]),
              helper.make_tensor_value_info("k", TensorProto.FLOAT, ["batch", "seq", kv_heads * head]),
              helper.make_tensor_value_info("v", TensorProto.FLOAT, ["batch", "seq", kv_heads * head]),
              helper.make_tensor_value_info("past_key", TensorProto.FLOAT, ["batch", kv_heads, "past", head]),
              helper.make_tensor_value_info("past_value", TensorProto.FLOAT, ["batch", kv_heads, "past", head]),
              helper.make_tensor_value_info("seqlens_k", TensorProto.INT32, ["batch"]),
              helper.make_tensor_value_info("total_sequence_length", TensorProto.INT32, [])]
    outputs = [helper.make_tensor_value_info("y", TensorProto.FLOAT, ["batch", "seq", hidden]),
               helper.make_tensor_value_info("present_key", TensorProto.FLOAT, ["batch", kv_heads, "total", head]),
               helper.make_tensor_value_info("present_value", TensorProto.FLOAT, ["batch", kv_heads, "total", head])]
    graph = helper.make_graph(nodes, "contrib", inputs, outputs, weights)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17), helper.make_opsetid("com.microsoft", 1)],
                             producer_name="lexiwand-tests")


def write_folder(folder, model, eos):
    os.makedirs(folder, exist_ok=True)
    for stale in ("model.onnx", "model.onnx.data"):
        if os.path.exists(os.path.join(folder, stale)):
            os.remove(os.path.join(folder, stale))
    onnx.save_model(model, os.path.join(folder, "model.onnx"), save_as_external_data=True,
                    all_tensors_to_one_file=True, location="model.onnx.data", size_threshold=0)
    files = {
        "genai_config.json": genai_config(eos),
        "tokenizer.json": tokenizer_json(),
        "tokenizer_config.json": {"tokenizer_class": "GemmaTokenizer", "add_bos_token": True},
        "special_tokens_map.json": {"bos_token": "<bos>", "eos_token": "<eos>", "pad_token": "<pad>"},
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            json.dump(content, out, ensure_ascii=False, indent=1)
    with open(os.path.join(folder, "chat_template.jinja"), "w") as out:
        out.write("{{ bos_token }}{% for m in messages %}<start_of_turn>{{ m.role }}\n{{ m.content }}<end_of_turn>\n{% endfor %}")
    with open(os.path.join(folder, "NOTICE.txt"), "w") as out:
        out.write("Tiny test decoder built by the Lexiwand tests.\n")


def main():
    out = sys.argv[1]
    write_folder(os.path.join(out, "successor"), decoder_graph("successor"), 1)
    write_folder(os.path.join(out, "counter"), decoder_graph("counter"), [1, 5])
    contrib = contrib_graph()
    os.makedirs(os.path.join(out, "contrib"), exist_ok=True)
    onnx.save_model(contrib, os.path.join(out, "contrib", "model.onnx"))
    for name in ("successor", "counter"):
        onnx.checker.check_model(os.path.join(out, name, "model.onnx"))


if __name__ == "__main__":
    main()
