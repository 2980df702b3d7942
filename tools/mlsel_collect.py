#!/usr/bin/python3
"""mlsel-collect: one CSV table from many output files of mlsel and sltest.

    mlsel-collect [--csv FILE] [--folds FILE] [--plot FILE.png [--x COLUMN] --y COLUMN] FILE...

One row per output file and method block. The columns: the file, the data set
(the file's name up to its first dot), the parameters (the rest of the name
without ".out" and a trailing ".sN" seed field: the grid names its files
DATASET.PARAMETERS.sSEED.out), the method, the seed, the fold (only when some
file is a fold's run, named DATASET.PARAMETERS.sSEED.fFOLD.out), every
setting whose value differs between the files (as echoed, defaults marked
"(*)"), and every "@" figure under its printed name (a method's figures
without the method's title in front), with the block's evaluation time.
Figures outside any method block (data set statistics, selection report,
total time) repeat on every row of their file.

Files without the closing "@Ok" line are listed on standard error and left out.
Without --csv the table goes to standard output.

--folds writes a second table over the folds of a cross-validation: one row
per data set, parameters, method, seed and settings, with the number of
folds and, for every figure whose values are numbers, its mean ("NAME mean")
and sample standard deviation ("NAME sd") over the folds.

--plot draws the mean of the --y column (error bars: standard deviation over
the rows averaged, usually seeds): against --x as one line per data set and
method, or without --x as bars grouped by data set, one bar per method and
parameters. The points drawn are written beside the picture, in FILE.plot.csv.
"""
import argparse
import csv
import os
import re
import statistics
import sys

RULE = '\u2500' * 27
DEFAULT_MARK = ' (*)'
FIXED_COLUMNS = ['file', 'data set', 'parameters', 'method', 'seed']
EVALUATION_TIME = re.compile(r'^(.*) evaluation time: (-?\d+)$')
PLOT_SIZE = (8, 5)   # inches
PLOT_DPI = 100       # so the picture is 800 x 500 pixels


class OutputFile:
    def __init__(self, path):
        self.path = path
        self.settings = []   # (name, echoed value), in echo order
        self.seed = ''
        self.rows = []       # (method, [(figure, value)]), in file order


def unique_name(name, seen):
    """A name seen before gets " [2]", " [3]" ... after it (the echo repeats
    some keys)."""
    count = seen.get(name, 0) + 1
    seen[name] = count
    return name if count == 1 else '%s [%d]' % (name, count)


def read_settings(lines):
    """The echo ("Key = value" lines between the header and the rules) and
    the number of the line after it."""
    try:
        start = lines.index('Parameters (* = default)') + 2
        end = lines.index(RULE, start)
    except ValueError:
        return [], 0
    settings, seen = [], {}
    for key, sep, value in [line.partition(' = ') for line in lines[start:end]]:
        if sep:
            settings.append((unique_name(key, seen), value))
    return settings, end


def read_seed(lines):
    for line in lines:
        if line.startswith('Random seed: '):
            return line[len('Random seed: '):].split()[0]
    return ''


def figure(line):
    """("name", "value") of a line "@name: value", or None."""
    if not line.startswith('@'):
        return None
    name, sep, value = line[1:].rpartition(': ')
    return (name, value) if sep else None


def strip_title(name, titles):
    """The figure's name without a leading method title, and the title."""
    for title in titles:
        if name.startswith(title + ' '):
            return name[len(title) + 1:], title
        training = 'Training ' + title + ' '
        if name.startswith(training):
            return 'Training ' + name[len(training):], title
    return name, None


def title_suffixes(title):
    """The title and its shorter word endings, longest first: a training
    report of a prefixed title carries only the learner's own name."""
    words = title.split(' ')
    return [' '.join(words[i:]) for i in range(len(words))]


def strip_block_title(name, title):
    for suffix in title_suffixes(title):
        if name.lower().startswith(suffix.lower() + ' '):
            return name[len(suffix) + 1:]
    return None


def numbered_figures(lines):
    """(line number, name, value, title) of every figure, and of every
    evaluation time line with the title of its method (None for figures)."""
    for i, line in enumerate(lines):
        match = ' evaluation time: ' in line and EVALUATION_TIME.match(line)
        if match:
            yield i, 'evaluation time', match.group(2), match.group(1)
            continue
        f = figure(line)
        if f is not None:
            yield i, f[0], f[1], None


def multilabel_blocks(lines):
    """Runs of mlsel: the method of a figure is the title in front of it
    ("ML-kNN", or "Training ML-kNN" for the training set); the titles are
    those of the "evaluation time" lines. A cross-validation figure right
    before a method's first figure is that method's."""
    items = list(numbered_figures(lines))
    titles = sorted({t for _, _, _, t in items if t}, key=len, reverse=True)
    run, blocks, pending = [], {}, []
    for i, name, value, timed in items:
        if timed is not None:
            blocks.setdefault(timed, []).append((i, name, value))
            continue
        name, title = strip_title(name, titles)
        if title is None:
            run.extend(pending)
            pending = []
            if name.startswith('CV '):
                pending.append((i, name, value))
            else:
                run.append((i, name, value))
            continue
        blocks.setdefault(title, []).extend(pending + [(i, name, value)])
        pending = []
    return run + pending, list(blocks.items())


def singlelabel_blocks(lines):
    """Runs of sltest: each block ends with "@ok" and carries the learner's
    "evaluation time" line, which names it. Figures of the segment before the
    block's first titled figure are not the block's."""
    items = list(numbered_figures(lines))
    closes = [i for i, line in enumerate(lines) if line == '@ok']
    run, blocks, start = [], [], 0
    for end in closes:
        segment = [item for item in items if start <= item[0] < end]
        start = end
        titles = [t for _, _, _, t in segment if t]
        title = titles[-1] if titles else ''
        block, inside = [], False
        for i, name, value, timed in segment:
            stripped = name if timed else strip_block_title(name, title)
            inside = inside or stripped is not None
            if inside:
                block.append((i, stripped if stripped is not None else name, value))
            else:
                run.append((i, name, value))
        blocks.append((title, block))
    run.extend((i, n, v) for i, n, v, t in items if i > start and t is None)
    return run, blocks


def read_output_file(path):
    """The file's settings, seed and rows, or None when it is incomplete."""
    with open(path, encoding='utf-8', errors='replace') as f:
        lines = f.read().split('\n')
    if '@Ok' not in lines:
        return None
    out = OutputFile(path)
    out.settings, end = read_settings(lines)
    lines = lines[end:]
    out.seed = read_seed(lines)
    if '@ok' in lines:
        run, blocks = singlelabel_blocks(lines)
    else:
        run, blocks = multilabel_blocks(lines)
    if not blocks:
        blocks = [('', [])]
    for method, block in blocks:
        seen = {}
        figures = [(unique_name(n, seen), v) for _, n, v in sorted(run + block)]
        out.rows.append((method, figures))
    return out


def names_from_path(path):
    """(data set, parameters, fold) from a name
    DATASET[.PARAMETERS][.sSEED[.fFOLD]][.out]; the fold is '' when absent."""
    name = os.path.basename(path)
    if name.endswith('.out'):
        name = name[:-len('.out')]
    fields = name.split('.')
    fold = ''
    if len(fields) > 2 and re.fullmatch(r'f\d+', fields[-1]) and \
            re.fullmatch(r's\d+', fields[-2]):
        fold = fields.pop()[1:]
    if len(fields) > 1 and re.fullmatch(r's\d+', fields[-1]):
        fields.pop()
    return fields[0], '.'.join(fields[1:]), fold


def bare_value(value):
    return value[:-len(DEFAULT_MARK)] if value.endswith(DEFAULT_MARK) else value


def differing_settings(outputs):
    """Settings, in echo order, whose values (default marks aside) are not
    the same in every file. The seed has a column of its own."""
    order = list(dict.fromkeys(key for out in outputs for key, _ in out.settings))
    reference = dict(outputs[0].settings)
    differing = set()
    for out in outputs[1:]:
        present = dict(out.settings)
        for key in present.keys() ^ reference.keys():
            differing.add(key)
        for key, value in set(out.settings) - set(outputs[0].settings):
            if key in reference and bare_value(value) != bare_value(reference[key]):
                differing.add(key)
    return [key for key in order if key != 'Seed' and key in differing]


def build_table(outputs):
    """Column names and rows (dictionaries) of the table, and the names of
    its setting columns."""
    settings = differing_settings(outputs)
    folded = any(names_from_path(out.path)[2] for out in outputs)
    fixed = FIXED_COLUMNS + ['fold'] if folded else FIXED_COLUMNS
    figures, known = [], set(fixed) | set(settings)
    rows = []
    for out in outputs:
        data_set, parameters, fold = names_from_path(out.path)
        echo = dict(out.settings)
        for method, pairs in out.rows:
            row = {'file': out.path, 'data set': data_set, 'parameters': parameters,
                   'method': method, 'seed': out.seed}
            if folded:
                row['fold'] = fold
            for key in settings:
                row[key] = echo.get(key, '')
            for name, value in pairs:
                if name in known and name not in figures:
                    name = '@' + name   # a figure named like a fixed column or a setting
                if name not in known:
                    known.add(name)
                    figures.append(name)
                row[name] = value
            rows.append(row)
    return fixed + settings + figures, rows, settings


def fold_table(columns, rows, settings):
    """Columns and rows of the table over folds."""
    keys = ['data set', 'parameters', 'method', 'seed'] + settings
    figures = [c for c in columns if c not in FIXED_COLUMNS + ['fold'] + settings]
    groups = {}
    for row in rows:
        groups.setdefault(tuple(row.get(k, '') for k in keys), []).append(row)
    table_columns = keys + ['folds']
    for f in figures:
        table_columns += [f + ' mean', f + ' sd']
    table = []
    for key, members in groups.items():
        row = dict(zip(keys, key))
        row['folds'] = len(members)
        for f in figures:
            values = [number(m.get(f, '')) for m in members if m.get(f, '') != '']
            if values and None not in values:
                mean, deviation = mean_and_deviation(values)
                row[f + ' mean'], row[f + ' sd'] = repr(mean), repr(deviation)
        table.append(row)
    return table_columns, table


def write_table(stream, columns, rows):
    writer = csv.DictWriter(stream, fieldnames=columns, restval='', lineterminator='\n')
    writer.writeheader()
    writer.writerows(rows)


# ---------------------------------------------------------------------------
# The picture.

def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def mean_and_deviation(values):
    """Mean and sample standard deviation, computed exactly and then rounded:
    equal values give their own value and 0."""
    if len(values) < 2:
        return values[0], 0.0
    return statistics.mean(values), statistics.stdev(values)


def series_label(row, with_parameters):
    label = row['method'] or '(no method)'
    if with_parameters and row['parameters']:
        label += ' ' + row['parameters']
    return label


def plot_points(columns, rows, x, y):
    """Rows of the plotted points: data set, series, x, mean, deviation, count."""
    for column in [c for c in (x, y) if c]:
        if column not in columns:
            raise SystemExit('mlsel-collect: no column "%s" in the table (settings have a '
                             'column only when their values differ between the files)'
                             % column)
    groups, order = {}, []
    for row in rows:
        value = number(row.get(y, ''))
        if value is None:
            continue
        if x:
            key = (row['data set'], series_label(row, False),
                   bare_value(row.get(x, '')).strip('"'))
        else:
            key = (row['data set'], series_label(row, True), '')
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append(value)
    if not order:
        raise SystemExit('mlsel-collect: no value of "%s" to plot' % y)
    points = []
    for key in order:
        mean, deviation = mean_and_deviation(groups[key])
        points.append(key + (mean, deviation, len(groups[key])))
    if x and all(number(p[2]) is not None for p in points):
        points.sort(key=lambda p: (p[0], p[1], number(p[2])))
    return points


def draw(points, x, y, path):
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    figure_, axes = plt.subplots(figsize=PLOT_SIZE, dpi=PLOT_DPI)
    if x:
        series = list(dict.fromkeys((p[0], p[1]) for p in points))
        numeric = all(number(p[2]) is not None for p in points)
        categories = list(dict.fromkeys(p[2] for p in points))
        for data_set, label in series:
            mine = [p for p in points if (p[0], p[1]) == (data_set, label)]
            xs = [number(p[2]) if numeric else categories.index(p[2]) for p in mine]
            axes.errorbar(xs, [p[3] for p in mine], yerr=[p[4] for p in mine], marker='o',
                          capsize=3, label='%s, %s' % (data_set, label))
        if not numeric:
            axes.set_xticks(range(len(categories)))
            axes.set_xticklabels(categories)
        axes.set_xlabel(x)
    else:
        data_sets = list(dict.fromkeys(p[0] for p in points))
        labels = list(dict.fromkeys(p[1] for p in points))
        width = 0.8 / len(labels)
        for j, label in enumerate(labels):
            mine = [p for p in points if p[1] == label]
            bars = axes.bar(
                [data_sets.index(p[0]) + (j - (len(labels) - 1) / 2) * width for p in mine],
                [p[3] for p in mine], width, yerr=[p[4] for p in mine], capsize=3, label=label)
            axes.bar_label(bars, fmt='%.4g', fontsize='small', padding=2)
        axes.set_xticks(range(len(data_sets)))
        axes.set_xticklabels(data_sets)
        axes.set_xlabel('data set')
    axes.set_ylabel(y)
    axes.grid(axis='y', alpha=0.3)
    axes.legend(fontsize='small')
    figure_.tight_layout()
    figure_.savefig(path, dpi=PLOT_DPI, format='png')


def plot_data_path(path):
    stem = path[:-len('.png')] if path.lower().endswith('.png') else path
    return stem + '.plot.csv'


def write_plot_data(path, points):
    with open(path, 'w', newline='') as f:
        writer = csv.writer(f, lineterminator='\n')
        writer.writerow(['data set', 'series', 'x', 'mean', 'standard deviation', 'count'])
        for p in points:
            writer.writerow(list(p[:3]) + [repr(p[3]), repr(p[4]), p[5]])


# The build fills in the toolkit's version.
VERSION = '@PROJECT_VERSION@'


def main():
    parser = argparse.ArgumentParser(
        prog='mlsel-collect',
        description='One CSV table, and optionally a plot, from mlsel and sltest output files.',
        epilog='More in the toolkit\'s README.md, section "From runs to a table".')
    parser.add_argument('--version', action='version',
                        version='%(prog)s (mlsel toolkit) ' + VERSION)
    parser.add_argument('--csv', metavar='FILE', help='table file (default: standard output)')
    parser.add_argument('--folds', metavar='FILE',
                        help='table of the means and standard deviations over folds')
    parser.add_argument('--plot', metavar='FILE.png', help='draw --y against --x, or bars')
    parser.add_argument('--x', metavar='COLUMN', help='setting (or other column) of the x axis')
    parser.add_argument('--y', metavar='COLUMN', help='figure to plot, e.g. "Hamming Loss (-)"')
    parser.add_argument('files', nargs='+', metavar='FILE')
    args = parser.parse_args()
    if args.plot and not args.y:
        parser.error('--plot needs --y')

    outputs = []
    for path in args.files:
        try:
            out = read_output_file(path)
        except OSError as error:
            raise SystemExit('mlsel-collect: cannot read %s: %s' % (path, error.strerror))
        if out is None:
            print('mlsel-collect: incomplete, left out: %s' % path, file=sys.stderr)
        else:
            outputs.append(out)
    if not outputs:
        raise SystemExit('mlsel-collect: no complete output file')

    columns, rows, settings = build_table(outputs)
    points = plot_points(columns, rows, args.x, args.y) if args.plot else None
    if args.csv:
        writing(args.csv, lambda: write_table_file(args.csv, columns, rows))
    else:
        writing('standard output', lambda: write_standard_output(columns, rows))
    if args.folds:
        writing(args.folds, lambda: write_table_file(args.folds,
                                                     *fold_table(columns, rows, settings)))
    if points:
        writing(plot_data_path(args.plot), lambda: write_plot_data(plot_data_path(args.plot), points))
        writing(args.plot, lambda: draw(points, args.x, args.y, args.plot))


def write_table_file(path, columns, rows):
    with open(path, 'w', newline='', encoding='utf-8') as f:
        write_table(f, columns, rows)


def write_standard_output(columns, rows):
    write_table(sys.stdout, columns, rows)
    sys.stdout.flush()


def writing(what, write):
    """Runs one write; a failure (missing or read-only folder, full disk) ends
    the program with one line naming the file and exit status 1."""
    try:
        write()
    except OSError as error:
        if what == 'standard output':
            # The interpreter would try the buffered rest again at exit.
            sys.stdout = open(os.devnull, 'w')
        reason = error.strerror or str(error)
        raise SystemExit('mlsel-collect: cannot write %s: %s' % (what, reason))


if __name__ == '__main__':
    main()
