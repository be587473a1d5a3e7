#!/usr/bin/env bash
echo "no package yet"
