"""Makes a macro-enabled report workbook that nobody on the team wrote by
hand: a formatted summary sheet whose formulas and chart read a data
sheet, a VBA project part and a calculation chain.

usage: make_macro_workbook.py OUT.xlsm
"""
import os
import shutil
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.styles import Font, PatternFill


def build(plain_path):
    book = openpyxl.Workbook()
    summary = book.active
    summary.title = "Summary"
    data = book.create_sheet("Data")
    data.append(["Employee", "Amount"])
    for name, amount in [("Ada", 100), ("Ben", 250.5), ("Cy", 75)]:
        data.append([name, amount])
    summary["A1"] = "Total"
    summary["A1"].font = Font(bold=True, color="FF0000")
    summary["A1"].fill = PatternFill("solid", fgColor="FFFF00")
    summary["B1"] = "=SUM(Data!B2:B4)"
    summary["B2"] = "=COUNTA(Data!A:A)-1"
    chart = BarChart()
    chart.add_data(Reference(data, min_col=2, min_row=1, max_row=4), titles_from_data=True)
    summary.add_chart(chart, "D2")
    book.defined_names.append(openpyxl.workbook.defined_name.DefinedName("Amounts", attr_text="Data!$B$2:$B$4"))
    book.save(plain_path)


def add_parts(plain_path, out_path):
    with zipfile.ZipFile(plain_path) as source, zipfile.ZipFile(out_path, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info.filename)
            if info.filename == "[Content_Types].xml":
                text = data.decode()
                text = text.replace("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                                    "application/vnd.ms-excel.sheet.macroEnabled.main+xml")
                text = text.replace("</Types>",
                                    '<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>'
                                    '<Override PartName="/xl/calcChain.xml" ContentType='
                                    '"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>'
                                    "</Types>")
                data = text.encode()
            elif info.filename == "xl/workbook.xml":
                data = data.decode().replace(' fullCalcOnLoad="1"', "").encode()
            elif info.filename == "xl/_rels/workbook.xml.rels":
                text = data.decode()
                text = text.replace("</Relationships>",
                                    '<Relationship Id="rIdVba" Type="http://schemas.microsoft.com/office/2006/'
                                    'relationships/vbaProject" Target="vbaProject.bin"/>'
                                    '<Relationship Id="rIdChain" Type="http://schemas.openxmlformats.org/'
                                    'officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>'
                                    "</Relationships>")
                data = text.encode()
            target.writestr(info, data)
        target.writestr("xl/vbaProject.bin", bytes(range(256)) * 64)
        target.writestr("xl/calcChain.xml",
                        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                        '<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                        '<c r="B1" i="1"/><c r="B2" i="1"/></calcChain>')


def main():
    folder = tempfile.mkdtemp()
    try:
        plain = os.path.join(folder, "plain.xlsx")
        build(plain)
        add_parts(plain, sys.argv[1])
    finally:
        shutil.rmtree(folder)


main()
