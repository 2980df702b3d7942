"""Multi-label classification, instance selection and margin-based feature
selection of the toolkit, with scikit-learn's conventions.

    import mlsel
    X, Y = mlsel.io.load("yeast.train")
    model = mlsel.MLkNN(k=10).fit(X, Y)
    mlsel.metrics.report(Y_test, model.predict(X_test), model.predict_proba(X_test))

Fatal stops of the toolkit raise ToolkitError, a ValueError whose code is the
exit status the programs would give; warnings of the toolkit reach Python's
warnings as RuntimeWarning."""
from . import io, metrics
from ._checks import PROBA_THRESHOLD
from ._core import ToolkitError
from .feature_selection import MarginFeatureSelector
from .neighbours import BinaryRelevance, ClassifierChain, LAMLkNN, MLkNN, MLksNN
from .selection import CHCSelector

__all__ = ["MLkNN", "LAMLkNN", "MLksNN", "BinaryRelevance", "ClassifierChain", "CHCSelector",
           "MarginFeatureSelector", "ToolkitError", "PROBA_THRESHOLD", "io", "metrics"]
