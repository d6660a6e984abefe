#!/usr/bin/python3
"""Writes small stand-in models for the face analysis tests, with the file
names, input and output names and shapes the analyzer expects, into folders
of models under the given directory.

Their outputs follow the input, so a test steers them with the frame:
- detector: the class and objectness outputs of stride 8, 16 and 32 are the
  average brightness (0..1) of the input's plane 0 (B), 1 (G) and 2 (R) over
  each cell; boxes (two strides square, centred on the cell) and key points
  are constants;
- palm: one row whose score is the brightest red of the input, the rest
  constants (centre of the input, size 0.2, key point 2 straight above 0);
- hand: constant landmarks, the score the brightest green of the crop (so a
  red block finds a palm whose hand is rejected, a yellow one a hand);
- eye state: [mean of plane 0, mean of plane 1]; head pose: the three plane
  means; emotion: class 1 is 0.02 times the mean grey; recognition: the plane
  means over the four quadrants (1 x 3 x 2 x 2).
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13

# Box (centre offset, log size in strides) and key points (offsets in cells)
# of every detector cell.
BOX = [0.5, 0.5, float(np.log(2.0)), float(np.log(2.0))]
KEY_POINTS = [0.1, 0.2, 0.9, 0.2, 0.5, 0.5, 0.2, 0.9, 0.8, 0.9]
PALM_ROW_REST = [0.5, 0.5, 0.2, 0.5, 0.6, 0.5, 0.4]


class Graph:
    def __init__(self, input_name, input_shape):
        self.nodes = []
        self.inits = []
        self.outputs = []
        self.input = helper.make_tensor_value_info(input_name, TensorProto.FLOAT, input_shape)
        self.input_name = input_name
        self.count = 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def const(self, array, hint="c"):
        n = self.name(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(array, dtype=np.float32), n))
        return n

    def ints(self, values, hint="i"):
        n = self.name(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(values, dtype=np.int64), n))
        return n

    def op(self, op_type, inputs, out=None, **attrs):
        out = out or self.name(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
        return out

    def plane(self, k):
        return self.op("Slice", [self.input_name, self.ints([k]), self.ints([k + 1]), self.ints([1])])

    def reshape(self, x, shape, out=None):
        return self.op("Reshape", [x, self.ints(shape)], out)

    def output(self, x, name, shape):
        self.op("Identity", [x], name)
        self.outputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, shape))

    def model(self):
        graph = helper.make_graph(self.nodes, "fixture", [self.input], self.outputs, self.inits)
        m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
        m.ir_version = 8
        onnx.checker.check_model(m)
        return m.SerializeToString()


def detector(short=False):
    g = Graph("input", [1, 3, 640, 640])
    heads = {}
    for k, stride in enumerate((8, 16, 32)):
        n = 640 // stride
        mean = g.op("AveragePool", [g.op("Div", [g.plane(k), g.const(255.0)])],
                    kernel_shape=[stride, stride], strides=[stride, stride])
        cells = n * n
        # The short variant's stride-32 box and key point outputs lack the last cell.
        rows = cells - 1 if short and stride == 32 else cells
        heads[stride] = (g.reshape(mean, [1, cells, 1]),
                         g.const(np.tile(BOX, (1, rows, 1))), g.const(np.tile(KEY_POINTS, (1, rows, 1))), cells, rows)
    for stride, (score, _, _, cells, _) in heads.items():
        g.output(score, f"cls_{stride}", [1, cells, 1])
    for stride, (score, _, _, cells, _) in heads.items():
        g.output(score, f"obj_{stride}", [1, cells, 1])
    for stride, (_, box, _, _, rows) in heads.items():
        g.output(box, f"bbox_{stride}", [1, rows, 4])
    for stride, (_, _, kps, _, rows) in heads.items():
        g.output(kps, f"kps_{stride}", [1, rows, 10])
    return g.model()


def brightest(g, plane):
    return g.reshape(g.op("GlobalMaxPool", [g.plane(plane)]), [1, 1])


def palm(row_output=True):
    g = Graph("palm_in", [1, 3, 192, 192])
    score = brightest(g, 0)
    if row_output:
        # A decoy first (its shape does not end in 8), then the rows.
        g.output(score, "palm_score_map", [1, 1])
        g.output(g.op("Concat", [score, g.const([PALM_ROW_REST])], axis=1), "palm_rows", [1, 8])
    else:
        g.output(g.op("Concat", [score, g.const([PALM_ROW_REST + [0.0]])], axis=1), "palm_wide", [1, 9])
        g.output(score, "palm_flag", [1, 1])
    return g.model()


def hand(score_output=True):
    g = Graph("hand_in", [1, 3, 224, 224])
    points = [[8.0 + 10 * m, 112.0, 0.0] for m in range(21)]
    g.output(g.const([[0.0]]), "hand_0_or_1", [1, 1])
    g.output(g.const([[1.0]]), "handedness", [1, 1])
    g.output(g.const([points]), "world_xyz", [1, 21, 3])
    g.output(g.const([sum(points, [])]), "landmarks", [1, 63])
    if score_output:
        g.output(brightest(g, 1), "hand_score", [1, 1])
    return g.model()


def plane_means(g, planes, out_shape):
    x = g.op("Slice", [g.input_name, g.ints([0]), g.ints([planes]), g.ints([1])])
    return g.reshape(g.op("GlobalAveragePool", [x]), out_shape)


def eye_state():
    g = Graph("input.1", [1, 3, 32, 32])
    g.output(plane_means(g, 2, [1, 2]), "19", [1, 2])
    return g.model()


def head_pose():
    g = Graph("input", [1, 3, 224, 224])
    g.output(plane_means(g, 3, [1, 3]), "yaw_pitch_roll", [1, 3])
    return g.model()


def emotion():
    g = Graph("Input3", [1, 1, 64, 64])
    grey = g.reshape(g.op("GlobalAveragePool", [g.input_name]), [1, 1])
    weights = [[0.0, 0.02, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]]
    g.output(g.op("Mul", [grey, g.const(weights)]), "Plus692_Output_0", [1, 8])
    return g.model()


def recognition():
    g = Graph("data", [1, 3, 112, 112])
    g.output(g.op("AveragePool", [g.input_name], kernel_shape=[56, 56], strides=[56, 56]), "fc1", [1, 3, 2, 2])
    return g.model()


FILES = {
    "detector": "face_detection_yunet_2023mar.onnx",
    "eye": "open_closed_eye.onnx",
    "pose": "head_pose_6drepnet360.onnx",
    "emotion": "emotion_ferplus.onnx",
    "palm": "palm_detection_full_192.onnx",
    "hand": "hand_landmark_sparse_224.onnx",
    "recognition": "face_recognition_sface_2021dec.onnx",
}


def main(out_dir):
    models = {
        "detector": detector(), "eye": eye_state(), "pose": head_pose(), "emotion": emotion(),
        "palm": palm(), "hand": hand(), "recognition": recognition(),
    }
    folders = {
        "full": dict(models),
        "detector_only": {"detector": models["detector"]},
        "palm_without_hand": {"detector": models["detector"], "palm": models["palm"]},
        "hand_without_palm": {"detector": models["detector"], "hand": models["hand"]},
        "palm_without_row_output": {"detector": models["detector"], "palm": palm(row_output=False),
                                    "hand": models["hand"]},
        "hand_without_score": {"detector": models["detector"], "palm": models["palm"],
                               "hand": hand(score_output=False)},
        "short_detector": {"detector": detector(short=True)},
    }
    for folder, content in folders.items():
        path = os.path.join(out_dir, folder)
        os.makedirs(path, exist_ok=True)
        for slot, data in content.items():
            with open(os.path.join(path, FILES[slot]), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
