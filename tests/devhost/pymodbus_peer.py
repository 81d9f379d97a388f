#!/usr/bin/python3
"""A Modbus TCP server apart from ours: pymodbus serving a fixed register
image (a JSON object of register to value) as unit UNIT on 127.0.0.1:PORT.

Usage: pymodbus_peer.py IMAGE.json UNIT PORT
"""
import json
import logging
import sys

from pymodbus.datastore import (ModbusServerContext, ModbusSlaveContext,
                                ModbusSparseDataBlock)
from pymodbus.server import StartTcpServer


def main():
    image_path, unit, port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(image_path, encoding="utf-8") as image_file:
        image = {int(register): value for register, value in json.load(image_file).items()}
    logging.basicConfig(level=logging.ERROR)
    # zero_mode: register N is address N on the wire, as the controller has it.
    store = ModbusSlaveContext(hr=ModbusSparseDataBlock(image), zero_mode=True)
    context = ModbusServerContext(slaves={unit: store}, single=False)
    StartTcpServer(context=context, address=("127.0.0.1", port))


if __name__ == "__main__":
    main()
