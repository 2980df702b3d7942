"""The toolkit's 22 multi-label metrics, computed as mlsel reports them."""
from . import _checks
from . import _core

METRIC_NAMES = tuple(_core.metric_names)


def report(Y_true, Y_pred, scores=None):
    """The metrics of a prediction as a dict: the example-based and
    label-based ones of the 0/1 matrix Y_pred against Y_true and, when the
    scores (one per label, higher for more confidence) are given, the
    ranking ones, with the toolkit's rules for ties and for instances
    without labels."""
    if hasattr(Y_true, "shape") and len(getattr(Y_true, "shape")) >= 1:
        n = Y_true.shape[0]
    else:
        n = len(Y_true)
    actual = _checks.check_Y(Y_true, n, "Y_true")
    predicted = _checks.check_Y(Y_pred, n, "Y_pred")
    if predicted.shape != actual.shape:
        raise ValueError("Y_true and Y_pred differ in shape: %s and %s"
                         % (actual.shape, predicted.shape))
    if scores is not None:
        scores = _checks.check_X(scores, "scores")[0]["dense"]
        if scores is None or scores.shape != actual.shape:
            raise ValueError("scores must be a dense array of the shape of Y_true, %s"
                             % (actual.shape,))
    return _core.report(actual, predicted, scores)
