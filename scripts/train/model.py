"""A small CRNN in the recogniser's layout: input N x 3 x 48 x W (RGB in [-1, 1]), output
N x W/8 x C class probabilities (softmax), class 0 the CTC blank, classes 1..K the key list's
lines and K+1 the space, as Glyphrake's CTC decoder reads them."""

import torch
from torch import nn


def _block(cin, cout, pool):
    return nn.Sequential(
        nn.Conv2d(cin, cout, 3, padding=1, bias=False),
        nn.BatchNorm2d(cout),
        nn.ReLU(inplace=True),
        nn.MaxPool2d(pool, pool),
    )


class Crnn(nn.Module):
    def __init__(self, classes, width=1.0, hidden=192):
        super().__init__()
        c = [int(round(n * width)) for n in (32, 64, 128, 192, 256)]
        # Height 48 -> 24 -> 12 -> 6 -> 3 -> 1; width halves three times: one step per 8 pixels.
        self.features = nn.Sequential(
            _block(3, c[0], (2, 2)),
            _block(c[0], c[1], (2, 2)),
            _block(c[1], c[2], (2, 2)),
            _block(c[2], c[3], (2, 1)),
            _block(c[3], c[4], (3, 1)),
        )
        self.rnn = nn.LSTM(c[4], hidden, num_layers=2, bidirectional=True, batch_first=True)
        self.head = nn.Linear(2 * hidden, classes)

    def logits(self, x):
        f = self.features(x)  # N x C x 1 x T
        f = f.squeeze(2).permute(0, 2, 1)  # N x T x C
        f, _ = self.rnn(f)
        return self.head(f)  # N x T x classes

    def forward(self, x):
        return torch.softmax(self.logits(x), dim=2)
